// The watch on the BBS's status file: what counts as a change, by inotify
// and by the once-a-second check, and the descriptor a wait polls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "runtime/file_watch.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

bool Readable(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

struct Change {
    const char* What;
    std::function<void(const TempDir&)> Make;
    bool Counts;
};

// The modification time moves on by a second each time: two writes in a
// row may otherwise share it, and the check compares it.
void Touch(const TempDir& dir, const char* name) {
    static int seconds = 0;
    std::filesystem::last_write_time(dir.Path / name,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++seconds));
}

void WriteInPlace(const TempDir& dir, const std::string& bytes) {
    std::fstream file(dir.File("USERON.BBS"), std::ios::in | std::ios::out | std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    Touch(dir, "USERON.BBS");
}

void Truncate(const TempDir& dir) {
    std::ofstream(dir.File("USERON.BBS"), std::ios::trunc);
}

const Change Changes[] = {
    {"nothing", [](const TempDir&) {}, false},
    {"written in place", [](const TempDir& dir) { WriteInPlace(dir, "BBBB"); }, true},
    {"grown", [](const TempDir& dir) {
         std::ofstream(dir.File("USERON.BBS"), std::ios::app) << "more";
         Touch(dir, "USERON.BBS");
     }, true},
    {"cut to nothing", [](const TempDir& dir) {
         Truncate(dir);
         Touch(dir, "USERON.BBS");
     }, true},
    {"renamed over",
     [](const TempDir& dir) {
         dir.Write("USERON.NEW", "AAAA");
         std::filesystem::rename(dir.Path / "USERON.NEW", dir.Path / "USERON.BBS");
     },
     true},
    {"another file of the directory", [](const TempDir& dir) {
         dir.Write("OTHER.LOG", "other");
         Touch(dir, "OTHER.LOG");
     }, false},
    {"removed", [](const TempDir& dir) { std::filesystem::remove(dir.Path / "USERON.BBS"); }, true},
};

class FileWatchTest : public ::testing::TestWithParam<FileWatch::Mode> {
protected:
    void SetUp() override { Dir.Write("USERON.BBS", "AAAA"); }
    TempDir Dir;
};

TEST_P(FileWatchTest, ChangesOfTheFileCountAndOthersDoNot) {
    for (const Change& change : Changes) {
        SCOPED_TRACE(change.What);
        Dir.Write("USERON.BBS", "AAAA");
        FileWatch watch(GetParam());
        const FileWatch::Subjects file = watch.WatchFile(Dir.File("USERON.BBS"));
        change.Make(Dir);
        // Another file's writes in place do not even wake a wait.
        if (!watch.Polling()) {
            EXPECT_EQ(Readable(watch.Fd()), change.Counts);
        }
        FileWatch::Noticed noticed = watch.Take();
        EXPECT_EQ((noticed.Changed & file) != 0, change.Counts);
        EXPECT_FALSE(noticed.Replaced) << "the directory is the same";
        // Taken: asked again, nothing is new.
        EXPECT_FALSE(watch.Take().Any());
        if (!watch.Polling()) {
            EXPECT_FALSE(Readable(watch.Fd()));
        }
    }
}

TEST_P(FileWatchTest, InotifyWaitsWithoutATimeoutAndPollingChecksOnceASecond) {
    FileWatch watch(GetParam());
    watch.WatchFile(Dir.File("USERON.BBS"));
    if (GetParam() == FileWatch::Mode::Poll) {
        EXPECT_TRUE(watch.Polling());
        EXPECT_EQ(watch.Fd(), -1);
        EXPECT_EQ(watch.WaitMs(), 1000);
    } else {
        EXPECT_FALSE(watch.Polling());
        EXPECT_GE(watch.Fd(), 0);
        EXPECT_EQ(watch.WaitMs(), -1);
    }
}

// The node message directory: every entry's coming and going counts,
// whatever its name, and each subject is told apart.
TEST_P(FileWatchTest, ADirectoryWatchedTooCountsEveryEntry) {
    for (const char* folder : {"nodemsg", "elsewhere"}) std::filesystem::create_directory(Dir.Path / folder);
    FileWatch watch(GetParam());
    const FileWatch::Subjects file = watch.WatchFile(Dir.File("USERON.BBS"));
    const FileWatch::Subjects messages = watch.WatchDirectory(Dir.File("nodemsg") + "/");
    EXPECT_NE(file, messages);
    EXPECT_FALSE(watch.Take().Any());
    // The check compares the directory's time, which two changes in a row
    // may share: each moves it on.
    auto entry = [this](const char* folder, const char* name, bool add) {
        if (add)
            Dir.Write(std::string(folder) + "/" + name, "message");
        else
            std::filesystem::remove(Dir.Path / folder / name);
        Touch(Dir, folder);
    };
    entry("nodemsg", "NODE3.RA", true);
    EXPECT_EQ(watch.Take().Changed, messages);
    EXPECT_FALSE(watch.Take().Any());
    entry("elsewhere", "NODE3.RA", true);
    EXPECT_FALSE(watch.Take().Any());
    entry("nodemsg", "NODE3.RA", false);
    EXPECT_EQ(watch.Take().Changed, messages);
    WriteInPlace(Dir, "BBBB");
    EXPECT_EQ(watch.Take().Changed, file);
    EXPECT_EQ(watch.Polling(), GetParam() == FileWatch::Mode::Poll);
}

// The directory itself replaced: removed and made again, renamed away with
// a new one in its place, or a link to it switched to another.
TEST_P(FileWatchTest, TheDirectoryReplacedIsNoticed) {
    struct Case {
        const char* What;
        std::function<void(const TempDir&)> Replace;
    };
    const Case cases[] = {
        {"removed and made again",
         [](const TempDir& dir) {
             std::filesystem::remove_all(dir.Path / "bbs");
             std::filesystem::create_directory(dir.Path / "bbs");
         }},
        {"renamed away, a new one in its place",
         [](const TempDir& dir) {
             std::filesystem::rename(dir.Path / "bbs", dir.Path / "old");
             std::filesystem::create_directory(dir.Path / "bbs");
         }},
        {"a link switched",
         [](const TempDir& dir) {
             std::filesystem::create_directory(dir.Path / "two");
             std::filesystem::create_directory_symlink(dir.Path / "two", dir.Path / "link.new");
             std::filesystem::rename(dir.Path / "link.new", dir.Path / "link");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        std::filesystem::create_directory(dir.Path / "bbs");
        std::filesystem::create_directory(dir.Path / "one");
        std::filesystem::create_directory_symlink(dir.Path / "one", dir.Path / "link");
        const bool link = std::string(c.What) == "a link switched";
        const std::string folder = link ? "link" : "bbs";
        dir.Write(folder + "/USERON.BBS", "AAAA");
        FileWatch watch(GetParam());
        watch.WatchFile(dir.File(folder + "/USERON.BBS"));
        c.Replace(dir);
        EXPECT_TRUE(watch.Take().Replaced);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileWatchTest, ::testing::Values(FileWatch::Mode::Auto, FileWatch::Mode::Poll),
                         [](const ::testing::TestParamInfo<FileWatch::Mode>& info) {
                             return info.param == FileWatch::Mode::Auto ? "Inotify" : "Polling";
                         });

// A name given in another case than the file's own is still the file's.
TEST(FileWatch, AFileRenamedOverUnderAnotherCaseCounts) {
    TempDir dir;
    dir.Write("useron.bbs", "AAAA");
    FileWatch watch;
    const FileWatch::Subjects file = watch.WatchFile(dir.File("useron.bbs"));
    dir.Write("USERON.TMP", "BBBB");
    std::filesystem::rename(dir.Path / "USERON.TMP", dir.Path / "USERON.BBS");
    EXPECT_EQ(watch.Take().Changed, file);
}

// A new file written and renamed over the old one wakes a wait once: the
// temporary's coming and its writes are not heard; and the new file's own
// writes in place are heard from then on.
TEST(FileWatch, ARenameOverWakesOnceAndTheNewFileIsFollowed) {
    TempDir dir;
    dir.Write("USERON.BBS", "AAAA");
    FileWatch watch;
    const FileWatch::Subjects file = watch.WatchFile(dir.File("USERON.BBS"));
    dir.Write("USERON.TMP", "BBBB");
    EXPECT_FALSE(Readable(watch.Fd())) << "the temporary woke the wait";
    std::filesystem::rename(dir.Path / "USERON.TMP", dir.Path / "USERON.BBS");
    EXPECT_TRUE(Readable(watch.Fd()));
    EXPECT_EQ(watch.Take().Changed, file);
    WriteInPlace(dir, "CCCC");
    EXPECT_EQ(watch.Take().Changed, file);
}

// Gone, the file is waited for under its name: made anew, it counts.
TEST(FileWatch, AFileRemovedAndMadeAnewCounts) {
    TempDir dir;
    dir.Write("USERON.BBS", "AAAA");
    FileWatch watch;
    const FileWatch::Subjects file = watch.WatchFile(dir.File("USERON.BBS"));
    std::filesystem::remove(dir.Path / "USERON.BBS");
    EXPECT_EQ(watch.Take().Changed, file);
    dir.Write("USERON.BBS", "BBBB");
    EXPECT_EQ(watch.Take().Changed, file);
    WriteInPlace(dir, "CCCC");
    EXPECT_EQ(watch.Take().Changed, file);
}

// Its target may lie in another directory, whose changes inotify on this
// one never sees.
TEST(FileWatch, ALinkIsPolled) {
    TempDir dir;
    dir.Write("real.bbs", "AAAA");
    std::filesystem::create_symlink(dir.Path / "real.bbs", dir.Path / "USERON.BBS");
    FileWatch watch;
    watch.WatchFile(dir.File("USERON.BBS"));
    EXPECT_TRUE(watch.Polling());
}

}  // namespace

}  // namespace quill
