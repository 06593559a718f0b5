// The runtime services: exit chain, files with DOS codes, memory budget.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/environment.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/memory.h"
#include "support/console_fixture.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

TEST(ExitChain, RunsTheLaterRegisteredFirstAndEachOnce) {
    RunExitRoutines();
    std::vector<int> order;
    AddExitRoutine([&] { order.push_back(1); });
    AddExitRoutine([&] {
        order.push_back(2);
        AddExitRoutine([&] { order.push_back(3); });
    });
    RunExitRoutines();
    RunExitRoutines();
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
}

TEST(ExitChain, HaltCarriesItsCodeAndReport) {
    try {
        Halt(100, {"bad"});
        FAIL();
    } catch (const RunHalted& halted) {
        EXPECT_EQ(halted.Code, 100);
        EXPECT_EQ(halted.Report, std::vector<std::string>{"bad"});
    }
}

TEST(ExitChain, TheReportNeverCarriesAControlByteToTheTerminal) {
    testing::internal::CaptureStderr();
    WriteReport({"Problem opening /srv/\x1b[2Jbbs\x07/USERON.BBS", "^C"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Problem opening /srv/?[2Jbbs?/USERON.BBS\n^C\n");
}

// A locale of the system's sources compiled into dir, for LOCPATH; false
// where localedef or the sources are missing.
bool CompileLocale(const TempDir& dir, const std::string& source, const std::string& charset) {
    const std::string command = "localedef -i " + source + " -f " + charset + " '" + dir.File(source + "." + charset) +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// C1 controls are U+0080-U+009F where the locale is UTF-8, the bytes
// 80h-9Fh where it is 8-bit, and in every locale a byte 80h-9Fh that starts
// no character: each a '?', whatever else the text holds staying as it is.
TEST(ExitChain, NoControlPassesInAnyLocale) {
    TempDir dir;
    EnvironmentScope path({{"LOCPATH", dir.Path.string()}});
    struct Case {
        std::string Locale;
        std::string In, Out;
    };
    const std::string c0 = "a\x1b[2Jb\x07" "c\x7f\t";
    const std::vector<Case> cases = {
        {"C.UTF-8", c0, "a?[2Jb?c??"},
        // CSI and OSC as UTF-8, and alone; letters whose bytes hold 9Bh or A9h.
        {"C.UTF-8", "x\xC2\x9B" "2Jy\xC2\x9D" "0;t\x9B" "z", "x?2Jy?0;t?z"},
        {"C.UTF-8", "\xC4\x9B\xC3\xA9\xE2\x82\xAC\xC2\xA0", "\xC4\x9B\xC3\xA9\xE2\x82\xAC\xC2\xA0"},
        {"C.UTF-8", "\xE2\x9B" "A\xFF\xC2", "\xE2?A\xFF\xC2"},
        // ASCII: no byte above 7Fh is a character, 80h-9Fh are C1.
        {"C", "\xC2\x9B" "2J\xC4\x9B\xC3\xA9", "\xC2?2J\xC4?\xC3\xA9"},
        {"en_US.ISO-8859-1", "\x9B" "2J\x85\xE9\xA0", "?2J?\xE9\xA0"},
        // EUC-JP: 8Eh leads a half-width kana and stays; alone it is SS2.
        {"ja_JP.EUC-JP", "\x8E\xB1\xB0\xA1\x9B" "2J\x8E\x1B", "\x8E\xB1\xB0\xA1?2J??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale + ": " + c.Out);
        if (const std::size_t dot = c.Locale.find('.'); c.Locale.find('_') != std::string::npos &&
                                                        !CompileLocale(dir, c.Locale.substr(0, dot), c.Locale.substr(dot + 1))) {
            ADD_FAILURE() << "localedef cannot make " << c.Locale;
            continue;
        }
        ASSERT_NE(std::setlocale(LC_CTYPE, c.Locale.c_str()), nullptr);
        EXPECT_EQ(WithoutControls(c.In), c.Out);
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(DosErrors, OsErrorsMapToTheirDosCodes) {
    struct Case {
        int Errno;
        IoDirection Direction;
        int Code;
    };
    const Case cases[] = {
        {ENOENT, IoDirection::Reading, 2},  {ENOTDIR, IoDirection::Reading, 3}, {ENAMETOOLONG, IoDirection::Reading, 3},
        {EMFILE, IoDirection::Reading, 4},  {ENFILE, IoDirection::Writing, 4},  {EACCES, IoDirection::Writing, 5},
        {EROFS, IoDirection::Writing, 5},   {EISDIR, IoDirection::Reading, 5},  {EIO, IoDirection::Reading, 100},
        {ENOSPC, IoDirection::Writing, 101}, {EFBIG, IoDirection::Writing, 101}, {EBADF, IoDirection::Reading, 103},
    };
    for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.Errno, c.Direction), c.Code) << c.Errno;
}

TEST(DosErrors, AnUnhandledFailureReportsItsCodeAndEndsWithIt) {
    try {
        HaltOnIoError(100, "/srv/bbs/USERON.BBS");
        FAIL();
    } catch (const RunHalted& halted) {
        EXPECT_EQ(halted.Code, 100);
        ASSERT_EQ(halted.Report.size(), 1u);
        EXPECT_EQ(halted.Report[0], "quillomatic: I/O error 100 (read error) on /srv/bbs/USERON.BBS");
    }
}

TEST(RecordFiles, OpeningTellsAMissingFileFromAMissingDirectory) {
    TempDir dir;
    RecordFile file;
    EXPECT_EQ(OpenRecordFile(file, dir.File("USERON.BBS"), 214), DosError::FileNotFound);
    EXPECT_EQ(OpenRecordFile(file, dir.File("nodir/USERON.BBS"), 214), DosError::PathNotFound);
    EXPECT_EQ(OpenRecordFile(file, dir.Path.string(), 214), DosError::AccessDenied);
    dir.Write("plain", "x");
    EXPECT_EQ(OpenRecordFile(file, dir.File("plain/USERON.BBS"), 214), DosError::PathNotFound);
}

TEST(TextFiles, OnlyPlainFilesAreOpenedAndAFifoDoesNotBlockTheOpen) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    TextInFile file;
    EXPECT_EQ(OpenTextIn(file, "/dev/zero"), DosError::AccessDenied);
    EXPECT_EQ(OpenTextIn(file, dir.File("fifo")), DosError::AccessDenied);
    EXPECT_EQ(OpenTextIn(file, dir.Path.string()), DosError::AccessDenied);
    RecordFile record;
    EXPECT_EQ(OpenRecordFile(record, "/dev/zero", 214), DosError::AccessDenied);
}

TEST(RecordFiles, ReadsWholeRecordsAndHaltsWith100OnAShortOne) {
    TempDir dir;
    dir.Write("r", std::string(4, 'a') + std::string(4, 'b') + "cc");
    RecordFile file;
    ASSERT_EQ(OpenRecordFile(file, dir.File("r"), 4), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(TryRecordFileSize(file, size), DosError::None);
    EXPECT_EQ(size, 10u);
    std::uint8_t record[4];
    SeekRecord(file, 1);
    ReadRecord(file, record);
    EXPECT_EQ(std::string(record, record + 4), "bbbb");
    EXPECT_EQ(::lseek(file.Fd, 0, SEEK_CUR), 8);
    EXPECT_EQ(HaltCode([&] { ReadRecord(file, record); }), 100);
    SeekRecord(file, 7);
    EXPECT_EQ(HaltCode([&] { ReadRecord(file, record); }), 100);
    CloseRecordFile(file);
    EXPECT_EQ(HaltCode([&] { ReadRecord(file, record); }), 103);
    // The forms that hand the code back never halt.
    EXPECT_EQ(TryRecordFileSize(file, size), DosError::FileNotOpen);
    EXPECT_EQ(TryCloseRecordFile(file), DosError::FileNotOpen);
}

TEST(RecordFiles, AllWholeRecordsAreReadAtOnceWithoutMovingThePosition) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"aaaa", "aaaa"},
        {"aaaabbbbcc", "aaaabbbb"},  // the record being written is left out
        {"aaa", ""},
    };
    for (const auto& [file_bytes, whole] : cases) {
        dir.Write("r", file_bytes);
        RecordFile file;
        ASSERT_EQ(OpenRecordFile(file, dir.File("r"), 4), 0);
        SeekRecord(file, 1);
        std::string bytes = "left over";
        EXPECT_EQ(ReadWholeRecords(file, bytes), DosError::None) << file_bytes;
        EXPECT_EQ(bytes, whole) << file_bytes;
        EXPECT_EQ(::lseek(file.Fd, 0, SEEK_CUR), 4);
        CloseRecordFile(file);
        EXPECT_EQ(ReadWholeRecords(file, bytes), DosError::FileNotOpen);
    }
}

// The lines of a file of these bytes; cut, when given, tells whether the
// reading stopped short of its end.
std::vector<std::string> ReadLines(const std::string& bytes, bool* cut = nullptr) {
    TempDir dir;
    dir.Write("t", bytes);
    TextInFile file;
    EXPECT_EQ(OpenTextIn(file, dir.File("t")), 0);
    std::vector<std::string> lines;
    std::string line;
    bool long_line = false;
    while (ReadRawLine(file, line, Text::MaxLength, long_line)) lines.push_back(line);
    EXPECT_EQ(file.Error, 0);
    if (cut) *cut = file.Cut;
    CloseTextIn(file);
    return lines;
}

TEST(TextFiles, LinesEndAtCrLfCrOrLfAndTheFileAt1A) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string Bytes;
        Lines Expected;
    };
    const Case cases[] = {
        {"", {}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\rtwo", {"one", "two"}},
        {"a\r\n\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {"\r\n", {""}},
        {"kept\x1Alost\r\n", {"kept"}},
        {"a\r\n\x1A", {"a"}},
        {std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
        {"tab\tstays\x01", {"tab\tstays\x01"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadLines(c.Bytes), c.Expected) << testing::PrintToString(c.Bytes);
}

TEST(TextFiles, ALineEndSplitAcrossReadsStaysOneLineEnd) {
    std::string bytes = std::string(TextBlockSize - 1, 'x') + "\r\nz";
    std::vector<std::string> lines = ReadLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "z");
}

// A sparse file of 20 GB reads as zeros, one endless line: its first 255
// bytes are kept, and the reading stops a few megabytes in, the file cut.
TEST(TextFiles, AnEndlessLineIsReadOnlyUpToTheSkipLimit) {
    TempDir dir;
    const std::string path = dir.File("lastlog");
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{20} << 30), 0);
    ::close(fd);
    TextInFile file;
    ASSERT_EQ(OpenTextIn(file, path), 0);
    std::string line;
    bool long_line = false;
    EXPECT_TRUE(ReadRawLine(file, line, Text::MaxLength, long_line));
    EXPECT_EQ(line, std::string(255, '\0'));
    EXPECT_TRUE(long_line);
    EXPECT_FALSE(ReadRawLine(file, line, Text::MaxLength, long_line));
    EXPECT_TRUE(file.Cut);
    EXPECT_EQ(file.Error, 0);
    EXPECT_LE(::lseek(file.Fd, 0, SEEK_CUR), static_cast<off_t>(TextSkipLimit + TextBlockSize));
    CloseTextIn(file);
}

// The limit counts every skipped byte of the file: long lines within it
// are cut and the lines after them read; past it nothing more is read.
TEST(TextFiles, SkippedBytesAddUpToTheLimitInAll) {
    const std::string half(TextSkipLimit / 2, 'x');
    const std::string kept(255, 'x');
    struct Case {
        int LongLines;
        std::vector<std::string> Lines;
        bool Cut;
    };
    const Case cases[] = {
        {1, {kept, "next"}, false},
        {2, {kept, "next", kept, "next"}, false},
        {3, {kept, "next", kept, "next", kept}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LongLines);
        std::string bytes;
        for (int i = 0; i < c.LongLines; ++i) bytes += half + "\r\nnext\r\n";
        bool cut = false;
        EXPECT_EQ(ReadLines(bytes, &cut), c.Lines);
        EXPECT_EQ(cut, c.Cut);
    }
}

// Asked before every block; a no ends the reading there, the file cut.
TEST(TextFiles, KeepReadingIsAskedBetweenBlocksAndCanStopTheReading) {
    std::string bytes;
    while (bytes.size() < 3 * TextBlockSize) bytes += "a line\r\n";
    TempDir dir;
    dir.Write("t", bytes);
    TextInFile file;
    ASSERT_EQ(OpenTextIn(file, dir.File("t")), 0);
    int asked = 0;
    file.KeepReading = [&] { return ++asked < 2; };
    std::size_t lines = 0;
    std::string line;
    bool long_line = false;
    while (ReadRawLine(file, line, Text::MaxLength, long_line)) ++lines;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(lines, TextBlockSize / 8);  // the first block's lines
    EXPECT_TRUE(file.Cut);
    CloseTextIn(file);
}

TEST(ReplaceFileTest, WritesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    dir.Write("NODE3.RA", "old");
    EXPECT_EQ(ReplaceFile(dir.File("NODE3.RA"), "new\r\n"), 0);
    EXPECT_EQ(dir.Read("NODE3.RA"), "new\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path)) ++files;
    EXPECT_EQ(files, 1);
}

TEST(ReplaceFileTest, AMissingDirectoryIsPathNotFound) {
    TempDir dir;
    EXPECT_EQ(ReplaceFile(dir.File("missing/NODE3.RA"), "x"), DosError::PathNotFound);
}

TEST(ReplaceFileTest, AFailedWriteKeepsTheEarlierFileAndRemovesTheTemporary) {
    TempDir dir;
    dir.Write("NODE3.RA", "earlier");
    // A file size limit makes the write fail as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int code = ReplaceFile(dir.File("NODE3.RA"), std::string(1000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(code, DosError::WriteError);
    EXPECT_EQ(dir.Read("NODE3.RA"), "earlier");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path)) ++files;
    EXPECT_EQ(files, 1);
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a file look as if it was last written this many seconds ago.
void Age(const std::string& path, int seconds) {
    timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The names the tests' sends write: NODE<n>.RA.
bool NodeFileName(std::string_view name) {
    return name.size() > 7 && name.starts_with("NODE") && name.ends_with(".RA") &&
           name.substr(4, name.size() - 7).find_first_not_of("0123456789") == std::string_view::npos;
}

// A child whose send of NODE3.RA a file size limit cuts off mid-write,
// SIGXFSZ going to on_limit; its wait status.
int SendCutOffMidWrite(const TempDir& dir, void (*on_limit)(int)) {
    pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, on_limit);
        struct rlimit small {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ReplaceFile(dir.File("NODE3.RA"), std::string(1000, 'n'));
        ::_exit(0);
    }
    int status = -1;
    if (child > 0) ::waitpid(child, &status, 0);
    return status;
}

// A send killed mid-write (here by a file size limit with its default
// action, which ends the process as SIGKILL would) leaves its temporary:
// hidden, named as the program's own, not a NODE file. The next send into
// that directory removes it once it is a minute old.
TEST(ReplaceFileTest, ATemporaryLeftByAKilledRunIsRemovedByTheNextOnceStale) {
    TempDir dir;
    dir.Write("NODE3.RA", "earlier");
    const int status = SendCutOffMidWrite(dir, SIG_DFL);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = Names(dir);
    ASSERT_EQ(left.size(), 2u);
    const std::string temporary = left[0];
    EXPECT_EQ(left[1], "NODE3.RA");
    EXPECT_TRUE(temporary.starts_with(".NODE3.RA.quillomatic-")) << temporary;
    EXPECT_TRUE(IsReplaceTemporary(temporary, NodeFileName)) << temporary;
    EXPECT_EQ(dir.Read("NODE3.RA"), "earlier");

    // Younger than a minute: maybe another console's send in progress.
    Age(dir.File(temporary), StaleTemporarySeconds - 10);
    EXPECT_EQ(ReplaceFile(dir.File("NODE4.RA"), "four", NodeFileName), 0);
    EXPECT_TRUE(dir.Exists(temporary));
    Age(dir.File(temporary), StaleTemporarySeconds + 1);
    EXPECT_EQ(ReplaceFile(dir.File("NODE3.RA"), "new"), 0);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"NODE3.RA", "NODE4.RA"}));
    EXPECT_EQ(dir.Read("NODE3.RA"), "new");
}

// A fatal signal's handler that takes the pending temporary away leaves
// nothing half-written, whatever moment of the write it comes at.
TEST(ReplaceFileTest, AFatalSignalsHandlerRemovesTheTemporaryBeingWritten) {
    TempDir dir;
    dir.Write("NODE3.RA", "earlier");
    const int status = SendCutOffMidWrite(dir, [](int) {
        RemovePendingTemporary();
        ::_exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"NODE3.RA"});
    EXPECT_EQ(dir.Read("NODE3.RA"), "earlier");
    // With no write under way it touches nothing.
    RemovePendingTemporary();
    EXPECT_EQ(Names(dir), std::vector<std::string>{"NODE3.RA"});
}

// Only what is unmistakably a stale temporary of this program goes, however
// old the rest is.
TEST(ReplaceFileTest, NothingButAStaleTemporaryIsEverRemoved) {
    TempDir dir;
    const std::vector<std::string> kept = {
        "NODE3.RA.q1tZFJ",                // the old form of the name: anybody's
        "NODE5.RA",                       // a message not yet read
        "x.quillomatic-abcdef",           // not hidden
        ".NODE3.RA.quillomatic-abcde",    // five letters
        ".NODE3.RA.quillomatic-abc_ef",   // not mkstemp's letters
        ".NODE3.RA.quillomatic-abcdef~",  // an editor's backup of one
        ".quillomatic-abcdef",            // no file's name in front
        ".notes.quillomatic-zzzzzz",      // a temporary of a file the caller never writes
        ".NODEX.RA.quillomatic-xxxxxx",
    };
    for (const std::string& name : kept) {
        dir.Write(name, "keep");
        Age(dir.File(name), 3600);
    }
    std::filesystem::create_directory(dir.Path / ".NODE6.RA.quillomatic-Dir123");
    Age(dir.File(".NODE6.RA.quillomatic-Dir123"), 3600);
    TempDir elsewhere;
    elsewhere.Write("target", "keep");
    std::filesystem::create_symlink(elsewhere.File("target"), dir.Path / ".NODE7.RA.quillomatic-Link12");
    Age(dir.File(".NODE7.RA.quillomatic-Link12"), 3600);
    dir.Write(".NODE8.RA.quillomatic-Stale1", "stale");
    Age(dir.File(".NODE8.RA.quillomatic-Stale1"), 3600);

    // Without the names the caller writes, only the file's own temporaries.
    EXPECT_EQ(ReplaceFile(dir.File("NODE3.RA"), "first"), 0);
    EXPECT_TRUE(dir.Exists(".NODE8.RA.quillomatic-Stale1"));
    EXPECT_EQ(ReplaceFile(dir.File("NODE3.RA"), "new", NodeFileName), 0);
    for (const std::string& name : kept) EXPECT_EQ(dir.Read(name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path / ".NODE6.RA.quillomatic-Dir123"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path / ".NODE7.RA.quillomatic-Link12"));
    EXPECT_EQ(elsewhere.Read("target"), "keep");
    EXPECT_FALSE(dir.Exists(".NODE8.RA.quillomatic-Stale1"));
    EXPECT_EQ(dir.Read("NODE3.RA"), "new");
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// The file the BBS set up keeps its permissions, and its owner and group
// where the process may set them (root may; a user only to a group of its
// own); a new one gets 0666 less the umask.
TEST(ReplaceFileTest, AnEarlierFileKeepsItsModeAndOwner) {
    TempDir dir;
    const bool root = ::geteuid() == 0;
    for (mode_t mode : {0640, 0666, 0604}) {
        SCOPED_TRACE(mode);
        dir.Write("NODE3.RA", "earlier");
        ASSERT_EQ(::chmod(dir.File("NODE3.RA").c_str(), mode), 0);
        if (root) {
            ASSERT_EQ(::chown(dir.File("NODE3.RA").c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(ReplaceFile(dir.File("NODE3.RA"), "new"), 0);
        const struct stat info = StatOf(dir.File("NODE3.RA"));
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_uid, root ? 65534u : ::geteuid());
        EXPECT_EQ(info.st_gid, root ? 65534u : ::getegid());
        EXPECT_EQ(dir.Read("NODE3.RA"), "new");
    }
    const mode_t mask = ::umask(022);
    EXPECT_EQ(ReplaceFile(dir.File("NODE4.RA"), "new"), 0);
    ::umask(mask);
    EXPECT_EQ(StatOf(dir.File("NODE4.RA")).st_mode & 07777, 0644u);
}

// What f returns (0 to 255), run in a child as a user that may not write
// the directory: nobody where the tests run as root, else the user itself.
int AsUnprivileged(const std::function<int()>& f) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(f());
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A directory owned by the BBS's user takes no temporary of the sysop's,
// but the message file it left writable can still be written: in place,
// the whole of it, the file's mode and owner as they were. Without a
// writable file there is nothing to write into.
TEST(ReplaceFileTest, ADirectoryThatTakesNoTemporaryGetsTheFileWrittenInPlace) {
    TempDir dir;
    const bool root = ::geteuid() == 0;
    dir.Write("NODE3.RA", "an earlier, longer message\r\n");
    dir.Write("NODE4.RA", "not the sysop's to write");
    ASSERT_EQ(::chmod(dir.File("NODE3.RA").c_str(), root ? 0644 : 0640), 0);
    ASSERT_EQ(::chmod(dir.File("NODE4.RA").c_str(), 0444), 0);
    if (root) {
        ASSERT_EQ(::chown(dir.File("NODE3.RA").c_str(), 65534, 65534), 0);
    }
    // Root owns it, nobody may only enter it; a user takes its own write away.
    ASSERT_EQ(::chmod(dir.Path.c_str(), root ? 0755 : 0555), 0);
    const auto send = [&](const char* name) {
        return AsUnprivileged([&] { return ReplaceFile(dir.File(name), "new\r\n"); });
    };
    EXPECT_EQ(send("NODE3.RA"), 0);
    EXPECT_EQ(send("NODE4.RA"), DosError::AccessDenied);
    EXPECT_EQ(send("NODE5.RA"), DosError::AccessDenied);
    ASSERT_EQ(::chmod(dir.Path.c_str(), 0700), 0);
    EXPECT_EQ(dir.Read("NODE3.RA"), "new\r\n");
    EXPECT_EQ(StatOf(dir.File("NODE3.RA")).st_mode & 07777, root ? 0644u : 0640u);
    EXPECT_EQ(dir.Read("NODE4.RA"), "not the sysop's to write");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"NODE3.RA", "NODE4.RA"}));
}

TEST(MemoryBudget, RefusesWhatItCannotSupplyAndTakesNothing) {
    FreeMemoryScope budget(300);
    EXPECT_EQ(LargestFreeBlock(), 300);
    EXPECT_TRUE(TakeMemory(256));
    EXPECT_FALSE(TakeMemory(45));
    EXPECT_EQ(LargestFreeBlock(), 44);
    GiveMemory(256);
    EXPECT_EQ(LargestFreeBlock(), 300);
}

TEST(CommandLine, ArgumentsCountFromOne) {
    SetCommandLine({"notes.txt", "extra"});
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), "notes.txt");
    EXPECT_EQ(ParamStr(0), "");
    EXPECT_EQ(ParamStr(3), "");
    SetCommandLine(std::vector<std::string>{});
}

}  // namespace

}  // namespace quill
