// The runtime services: exit chain, files with DOS codes, memory budget.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "runtime/environment.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/memory.h"
#include "support/console_fixture.h"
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
    EXPECT_EQ(RecordFileSize(file), 10u);
    std::uint8_t record[4];
    SeekRecord(file, 1);
    ReadRecord(file, record);
    EXPECT_EQ(std::string(record, record + 4), "bbbb");
    EXPECT_EQ(RecordFilePosition(file), 8u);
    EXPECT_EQ(HaltCode([&] { ReadRecord(file, record); }), 100);
    SeekRecord(file, 7);
    EXPECT_EQ(HaltCode([&] { ReadRecord(file, record); }), 100);
    CloseRecordFile(file);
    EXPECT_EQ(HaltCode([&] { ReadRecord(file, record); }), 103);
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
        EXPECT_EQ(RecordFilePosition(file), 4u);
        CloseRecordFile(file);
        EXPECT_EQ(ReadWholeRecords(file, bytes), DosError::FileNotOpen);
    }
}

std::vector<std::string> ReadLines(const std::string& bytes) {
    TempDir dir;
    dir.Write("t", bytes);
    TextInFile file;
    EXPECT_EQ(OpenTextIn(file, dir.File("t")), 0);
    std::vector<std::string> lines;
    Text line;
    while (ReadTextLine(file, line)) lines.push_back(line.str());
    EXPECT_EQ(file.Error, 0);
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
    std::string bytes = std::string(4095, 'x') + "\r\nz";
    std::vector<std::string> lines = ReadLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "z");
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
