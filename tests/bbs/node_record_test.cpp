// USERON.BBS records as a file format: offsets, byte order, texts.
#include <gtest/gtest.h>

#include <cstring>

#include "bbs/node_record.h"

namespace quill {

namespace {

// A record laid out by hand at the format's offsets.
NodeRecordBytes HandMade() {
    NodeRecordBytes b{};
    std::memcpy(&b[0], "\x05" "Alice", 6);
    std::memcpy(&b[36], "\x04" "Ally", 5);
    b[72] = 0xEE;  // the BBS's own byte
    b[73] = 0x80;  // 9600, low byte first
    b[74] = 0x25;
    std::memcpy(&b[75], "\x04" "Oslo", 5);
    b[101] = 255;
    b[102] = 1;
    std::memcpy(&b[103], "\x06" "Gaming", 7);
    b[212] = 0x34;  // 4660
    b[213] = 0x12;
    return b;
}

TEST(NodeRecordTest, DecodesEachFieldAtItsOffsetLittleEndian) {
    NodeRecord r = DecodeNodeRecord(HandMade());
    EXPECT_EQ(r.Name, "Alice");
    EXPECT_EQ(r.Handle, "Ally");
    EXPECT_EQ(r.Baud, 9600);
    EXPECT_EQ(r.Location, "Oslo");
    EXPECT_EQ(r.Status, 255);
    EXPECT_EQ(r.WantsChat, 1);
    EXPECT_EQ(r.StatusDescription, "Gaming");
    EXPECT_EQ(r.Calls, 4660);
}

TEST(NodeRecordTest, EncodesTheSameBytesTheBbsWrites) {
    NodeRecordBytes expected = HandMade();
    expected[72] = 0;
    EXPECT_EQ(EncodeNodeRecord(DecodeNodeRecord(HandMade())), expected);
}

TEST(NodeRecordTest, TextsTakeTheirLengthByteOverTheRoomOfTheirField) {
    NodeRecordBytes b{};
    b[0] = 40;  // runs into the handle's length byte and beyond
    for (int i = 1; i <= 40; ++i) b[i] = static_cast<std::uint8_t>('a' + i % 26);
    NodeRecord r = DecodeNodeRecord(b);
    ASSERT_EQ(r.Name.size(), 40u);
    EXPECT_EQ(r.Name[35], b[36]);
    EXPECT_EQ(r.Name[39], b[40]);
}

TEST(NodeRecordTest, ATextRunningPastTheRecordKeepsOnlyWhatIsInside) {
    NodeRecordBytes b{};
    b[103] = 200;  // 110 characters are left after the length byte
    b[213] = 'z';
    NodeRecord r = DecodeNodeRecord(b);
    ASSERT_EQ(r.StatusDescription.size(), 110u);
    EXPECT_EQ(r.StatusDescription[109], 'z');

    b[0] = 255;
    EXPECT_EQ(DecodeNodeRecord(b).Name.size(), 213u);
}

TEST(NodeRecordTest, EncodingCutsTextsToTheRoomOfTheirField) {
    NodeRecord r;
    r.Name = Text(std::string(50, 'n'));
    r.Handle = Text(std::string(50, 'h'));
    r.Location = Text(std::string(50, 'l'));
    r.StatusDescription = Text(std::string(150, 'd'));
    r.Baud = 0xABCD;
    r.Status = 9;
    r.Calls = 0x0102;
    NodeRecordBytes b = EncodeNodeRecord(r);
    EXPECT_EQ(b[0], 35);
    EXPECT_EQ(b[36], 36);  // the handle may use byte 72
    EXPECT_EQ(b[72], 'h');
    EXPECT_EQ(b[73], 0xCD);
    EXPECT_EQ(b[75], 25);
    EXPECT_EQ(b[101], 9);
    EXPECT_EQ(b[103], 108);
    EXPECT_EQ(b[211], 'd');
    EXPECT_EQ(b[212], 0x02);
    EXPECT_EQ(b[213], 0x01);
}

}  // namespace

}  // namespace quill
