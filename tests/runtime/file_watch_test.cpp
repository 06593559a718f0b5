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

const Change Changes[] = {
    {"nothing", [](const TempDir&) {}, false},
    {"written in place", [](const TempDir& dir) { WriteInPlace(dir, "BBBB"); }, true},
    {"grown", [](const TempDir& dir) {
         std::ofstream(dir.File("USERON.BBS"), std::ios::app) << "more";
         Touch(dir, "USERON.BBS");
     }, true},
    {"renamed over",
     [](const TempDir& dir) {
         dir.Write("USERON.NEW", "AAAA");
         std::filesystem::rename(dir.Path / "USERON.NEW", dir.Path / "USERON.BBS");
     },
     true},
    {"another file of the directory", [](const TempDir& dir) {
         dir.Write("CONFIG.RA", "other");
         Touch(dir, "CONFIG.RA");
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
        FileWatch watch(Dir.File("USERON.BBS"), GetParam());
        change.Make(Dir);
        // Another file's events wake a wait too, but do not count.
        if (!watch.Polling() && change.Counts) {
            EXPECT_TRUE(Readable(watch.Fd()));
        }
        EXPECT_EQ(watch.Changed(), change.Counts);
        // Taken: asked again, nothing is new.
        EXPECT_FALSE(watch.Changed());
        if (!watch.Polling()) {
            EXPECT_FALSE(Readable(watch.Fd()));
        }
    }
}

TEST_P(FileWatchTest, InotifyWaitsWithoutATimeoutAndPollingChecksOnceASecond) {
    FileWatch watch(Dir.File("USERON.BBS"), GetParam());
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
// whatever its name; a directory given up for another no longer does.
TEST_P(FileWatchTest, ADirectoryWatchedTooCountsEveryEntry) {
    for (const char* folder : {"nodemsg", "other", "elsewhere"}) std::filesystem::create_directory(Dir.Path / folder);
    FileWatch watch(Dir.File("USERON.BBS"), GetParam());
    watch.AlsoWatchDirectory(Dir.File("nodemsg"));
    EXPECT_FALSE(watch.Changed());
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
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
    entry("elsewhere", "NODE3.RA", true);
    EXPECT_FALSE(watch.Changed());
    entry("nodemsg", "NODE3.RA", false);
    EXPECT_TRUE(watch.Changed());

    watch.AlsoWatchDirectory(Dir.File("other"));
    watch.Changed();  // giving a watch up may wake a wait once
    entry("nodemsg", "NODE4.RA", true);
    EXPECT_FALSE(watch.Changed());
    entry("other", "NODE4.RA", true);
    EXPECT_TRUE(watch.Changed());
    EXPECT_EQ(watch.Polling(), GetParam() == FileWatch::Mode::Poll);

    // The file's own directory: its other files count now, the file still does.
    watch.AlsoWatchDirectory(Dir.Path.string());
    watch.Changed();
    entry(".", "NODE5.RA", true);
    EXPECT_TRUE(watch.Changed());
    WriteInPlace(Dir, "BBBB");
    EXPECT_TRUE(watch.Changed());
    watch.AlsoWatchDirectory("");
    watch.Changed();
    WriteInPlace(Dir, "CCCC");
    EXPECT_TRUE(watch.Changed());
    EXPECT_EQ(watch.Polling(), GetParam() == FileWatch::Mode::Poll);
}

INSTANTIATE_TEST_SUITE_P(Modes, FileWatchTest, ::testing::Values(FileWatch::Mode::Auto, FileWatch::Mode::Poll),
                         [](const ::testing::TestParamInfo<FileWatch::Mode>& info) {
                             return info.param == FileWatch::Mode::Auto ? "Inotify" : "Polling";
                         });

// A name given in another case than the file's own is still the file's.
TEST(FileWatch, AFileRenamedOverUnderAnotherCaseCounts) {
    TempDir dir;
    dir.Write("useron.bbs", "AAAA");
    FileWatch watch(dir.File("useron.bbs"));
    dir.Write("USERON.TMP", "BBBB");
    std::filesystem::rename(dir.Path / "USERON.TMP", dir.Path / "USERON.BBS");
    EXPECT_TRUE(watch.Changed());
}

// Its target may lie in another directory, whose changes inotify on this
// one never sees.
TEST(FileWatch, ALinkIsPolled) {
    TempDir dir;
    dir.Write("real.bbs", "AAAA");
    std::filesystem::create_symlink(dir.Path / "real.bbs", dir.Path / "USERON.BBS");
    EXPECT_TRUE(FileWatch(dir.File("USERON.BBS")).Polling());
}

// The directory going away takes the inotify watch with it: polling goes on.
TEST(FileWatch, AWatchWhoseDirectoryIsGoneTurnsToPolling) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path / "bbs");
    dir.Write("bbs/USERON.BBS", "AAAA");
    FileWatch watch(dir.File("bbs/USERON.BBS"));
    ASSERT_FALSE(watch.Polling());
    std::filesystem::remove_all(dir.Path / "bbs");
    EXPECT_TRUE(watch.Changed());
    EXPECT_TRUE(watch.Polling());
    std::filesystem::create_directory(dir.Path / "bbs");
    dir.Write("bbs/USERON.BBS", "AAAA");
    EXPECT_TRUE(watch.Changed());
}

TEST(NamesAnotherFile, OnlyANewFileUnderTheNameIsAnother) {
    TempDir dir;
    dir.Write("USERON.BBS", "AAAA");
    const std::string path = dir.File("USERON.BBS");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(NamesAnotherFile(fd, path));
    WriteInPlace(dir, "BBBB");
    EXPECT_FALSE(NamesAnotherFile(fd, path));
    std::filesystem::remove(path);
    EXPECT_FALSE(NamesAnotherFile(fd, path));  // gone for the moment
    dir.Write("USERON.BBS", "CCCC");
    EXPECT_TRUE(NamesAnotherFile(fd, path));
    ::close(fd);
}

}  // namespace

}  // namespace quill
