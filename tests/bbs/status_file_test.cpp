// USERON.BBS as every reader reads it: whole records up to the highest
// node, one record at its offset, and what is wrong with a file that is
// not there, not a file, or cut short.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/status_file.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

// These tests write USERON.BBS files of various lengths and read them back, either in one go with
// ReadStatusFileOnce or through a StatusFile that is opened, read record by record and closed. A
// read returns raw bytes with a problem and a DOS code, and DecodeStatusRecords turns whole
// records into NodeRecords. Bytes that don't fill a record are reported as left over, not as an
// error. The last test checks whether an open file is still the one its path names.
TEST(StatusFile, WholeRecordsAndWhatIsLeftOver) {
    const std::string file = EncodeUserOnFile(ThreeNodes());
    struct Case {
        std::string Bytes;
        std::size_t Nodes;
        std::size_t LeftOver;
    };
    // One byte less than a record yields no node and is all left over; three bytes after three
    // whole records leave those three nodes intact.
    const Case cases[] = {
        {"", 0, 0},
        {file.substr(0, NodeRecordSize - 1), 0, NodeRecordSize - 1},
        {file, 3, 0},
        {file + "abc", 3, 3},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes.size());
        dir.Write("USERON.BBS", c.Bytes);
        StatusRead read = ReadStatusFileOnce(dir.File("USERON.BBS"));
        ASSERT_TRUE(read.Ok());
        EXPECT_EQ(read.Size, c.Bytes.size());
        EXPECT_EQ(DecodeStatusRecords(read.Bytes).size(), c.Nodes);
        EXPECT_EQ(read.LeftOver(), c.LeftOver);
        EXPECT_EQ(read.Ignored(), 0u);
    }
    std::vector<NodeRecord> records = DecodeStatusRecords(file);
    EXPECT_EQ(records[2].Name, "Al");
    // The control byte at the end comes through decoding unchanged.
    EXPECT_EQ(records[2].StatusDescription, "Trade Wars \x01");
}

TEST(StatusFile, NoRecordPastTheHighestNodeIsRead) {
    TempDir dir;
    const std::string one = EncodeUserOnFile({ThreeNodes()[0]});
    std::string many;
    // Six records more than are read, and then two stray bytes that fill no record.
    for (std::size_t i = 0; i < MostRecords + 6; ++i) many += one;
    dir.Write("USERON.BBS", many + "xy");
    StatusRead read = ReadStatusFileOnce(dir.File("USERON.BBS"));
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.Bytes.size(), MostRecords * NodeRecordSize);
    // Counts whole records past the bound, so the two stray bytes do not make a seventh.
    EXPECT_EQ(read.Ignored(), 6u);
    EXPECT_EQ(read.LeftOver(), 0u) << "what lies past the highest node is not looked at";
}

TEST(StatusFile, OneRecordAtItsOffsetOrTooShort) {
    TempDir dir;
    const std::string file = EncodeUserOnFile(ThreeNodes());
    // Without its last byte the third record is incomplete, while the first two stay readable.
    dir.Write("USERON.BBS", file.substr(0, file.size() - 1));
    StatusFile status;
    ASSERT_TRUE(OpenStatusFile(status, dir.File("USERON.BBS")).Ok());
    // The index counts from 0, so 1 is the second record, which starts NodeRecordSize bytes into
    // the file.
    StatusRead second = ReadStatusRecord(status, 1);
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.Bytes, file.substr(NodeRecordSize, NodeRecordSize));
    StatusRead third = ReadStatusRecord(status, 2);
    EXPECT_EQ(third.Problem, FileProblem::TooShort);
    EXPECT_EQ(third.DosCode, 100);
    EXPECT_EQ(ReadStatusRecord(status, 200).Problem, FileProblem::TooShort);
    EXPECT_TRUE(CloseStatusFile(status).Ok());
    // Reading after the close gives a code of its own, different from the 100 of a record cut
    // short.
    EXPECT_EQ(ReadStatusRecords(status).DosCode, 103) << "a closed file";
}

TEST(StatusFile, WhatCannotBeReadSaysWhy) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path / "folder");
    // A plain open of a fifo for reading waits for a writer, and none ever comes here, so a reader
    // that did that would hang the test.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string Path;
        FileProblem Problem;
        int DosCode;
    };
    // Missing has two codes: 2 when the directory is there but the file is not, 3 when the
    // directory itself is absent. Reading /dev/zero would never reach an end, so it must be turned
    // away by its kind.
    const Case cases[] = {
        {dir.File("USERON.BBS"), FileProblem::Missing, 2},
        {dir.File("nowhere/USERON.BBS"), FileProblem::Missing, 3},
        {dir.File("folder"), FileProblem::NotRegular, 5},
        {dir.File("fifo"), FileProblem::NotRegular, 5},
        {"/dev/zero", FileProblem::NotRegular, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        StatusRead read = ReadStatusFileOnce(c.Path);
        EXPECT_EQ(read.Problem, c.Problem);
        EXPECT_EQ(read.DosCode, c.DosCode);
    }
    // Root can read a file whatever its permission bits say, so the check would fail when run as
    // root.
    if (::geteuid() != 0) {
        dir.Write("locked", "x");
        ::chmod(dir.File("locked").c_str(), 0);
        EXPECT_EQ(ReadStatusFileOnce(dir.File("locked")).Problem, FileProblem::NotReadable);
    }
}

TEST(StatusFile, ARenamedOverFileIsNoLongerTheOneNamed) {
    TempDir dir;
    dir.Write("USERON.BBS", EncodeUserOnFile(ThreeNodes()));
    StatusFile status;
    ASSERT_TRUE(OpenStatusFile(status, dir.File("USERON.BBS")).Ok());
    EXPECT_TRUE(StillNamed(status, dir.File("USERON.BBS")));
    dir.Write("new", "");
    // The open StatusFile still holds the old file, which lives on without a name, while the path
    // now leads to another one. A reader that did not compare the two would go on reading old
    // records.
    std::filesystem::rename(dir.File("new"), dir.File("USERON.BBS"));
    EXPECT_FALSE(StillNamed(status, dir.File("USERON.BBS")));
    std::filesystem::remove(dir.File("USERON.BBS"));
    // A name that is gone gives the same answer as one that leads to another file.
    EXPECT_FALSE(StillNamed(status, dir.File("USERON.BBS")));
    CloseStatusFile(status);
}

}  // namespace quill
