// USERON.BBS records, damaged or not, through the decoder and onto the
// node panel of the main screen, one after another as the browser shows
// them. The decoder never reads past the record; the panel draws only in
// its own cells, every value as glyphs, so no byte of a file steers the
// cursor or rings the bell.
//
// Input: chunks of a node index byte and a 214-byte record; a short last
// chunk is filled with zeros.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bbs/node_record.h"
#include "fuzz_support.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"

namespace quill {

namespace {

constexpr std::size_t ChunkSize = 1 + NodeRecordSize;

// The panel's own cells: the node number after "Node:", and the value
// area between the divider and the frame.
constexpr CellArea NodeNumberCells{18, 6, 20, 6};
constexpr CellArea ValueArea{25, 8, 69, 14};
// Each value stands from column 30 up to the frame.
constexpr int ValueColumn = 30, ValueRoom = 40;
constexpr Attr ValueAttr = 0x70;  // black on light grey

// The texts come from the file as they are; the other values are made by
// the program (numbers, status names, Yes/No).
struct TextField {
    const char* Name;
    std::size_t Offset;
    Text NodeRecord::*Field;
    int Row;
};
constexpr TextField TextFields[] = {
    {"Name", NodeRecordOffset::Name, &NodeRecord::Name, 8},
    {"Handle", NodeRecordOffset::Handle, &NodeRecord::Handle, 9},
    {"Location", NodeRecordOffset::Location, &NodeRecord::Location, 11},
    {"StatusDescription", NodeRecordOffset::StatusDescription, &NodeRecord::StatusDescription, 13},
};
constexpr int MadeRows[] = {10, 12, 14};
constexpr std::uint8_t OwnDescription = 255;

// A text is its length byte's characters, but only those inside the record.
void CheckDecoded(const NodeRecordBytes& bytes, const NodeRecord& record) {
    for (const TextField& f : TextFields) {
        const Text& text = record.*f.Field;
        const std::size_t inside = NodeRecordSize - f.Offset - 1;
        const std::size_t want = std::min<std::size_t>(bytes[f.Offset], inside);
        FUZZ_CHECK(text.size() == want, std::string(f.Name) + " has " + std::to_string(text.size()) +
                                            " characters, the record gives " + std::to_string(want));
        FUZZ_CHECK(std::memcmp(text.view().data(), bytes.data() + f.Offset + 1, want) == 0,
                   std::string(f.Name) + " is not the record's bytes: " + Escaped(text.view()));
    }
}

// The value's row shows exactly the text, cut at the frame, then blanks,
// all black on light grey.
void CheckValueRow(const ScreenBuffer& cells, int row, const Text& value, const char* what) {
    std::string want(value.view().substr(0, ValueRoom));
    want.resize(ValueRoom, ' ');
    const std::string shown = CellText(cells, ValueColumn, row, ValueRoom);
    FUZZ_CHECK(shown == want, std::string(what) + " on row " + std::to_string(row) + " shows \"" + Escaped(shown) +
                                  "\" for \"" + Escaped(value.view()) + "\"");
    for (int column = ValueColumn; column < ValueColumn + ValueRoom; ++column)
        FUZZ_CHECK(cells[CellOffset(column, row) + 1] == ValueAttr,
                   std::string(what) + ": attribute " + std::to_string(cells[CellOffset(column, row) + 1]) +
                       " at " + CellName(column, row));
}

// What the program writes itself is plain ASCII, then blanks.
void CheckMadeRow(const ScreenBuffer& cells, int row) {
    const std::string shown = CellText(cells, ValueColumn, row, ValueRoom);
    for (char ch : shown)
        FUZZ_CHECK(ch >= 0x20 && ch < 0x7F, "row " + std::to_string(row) + " shows \"" + Escaped(shown) + "\"");
}

void CheckPanel(const ScreenBuffer& cells, const NodeRecord& record, std::uint8_t node_index) {
    std::string number = std::to_string(node_index + 1);
    number.resize(3, ' ');
    FUZZ_CHECK(CellText(cells, NodeNumberCells.Left, NodeNumberCells.Top, 3) == number,
               "node number shows \"" + Escaped(CellText(cells, NodeNumberCells.Left, NodeNumberCells.Top, 3)) +
                   "\" for node " + std::to_string(node_index + 1));
    if (record.Name.empty()) {
        const std::string notice = CellText(cells, 33, 10, 22);
        FUZZ_CHECK(notice == "** Waiting For Call **", "an idle node shows \"" + Escaped(notice) + "\"");
        return;
    }
    for (const TextField& f : TextFields) {
        if (f.Field == &NodeRecord::StatusDescription && record.Status != OwnDescription) continue;
        CheckValueRow(cells, f.Row, record.*f.Field, f.Name);
    }
    for (int row : MadeRows) CheckMadeRow(cells, row);
    if (record.Status != OwnDescription) CheckMadeRow(cells, 13);
}

}  // namespace

}  // namespace quill

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quill;
    FuzzConsole console;
    DrawMainScreen();
    for (std::size_t at = 0; at < size; at += ChunkSize) {
        const std::uint8_t node_index = data[at];
        // On the heap and exactly a record long: a read past it is one the
        // address sanitizer sees.
        auto bytes = std::make_unique<NodeRecordBytes>();
        bytes->fill(0);
        std::memcpy(bytes->data(), data + at + 1, std::min(NodeRecordSize, size - at - 1));

        const NodeRecord record = DecodeNodeRecord(*bytes);
        CheckDecoded(*bytes, record);

        const ScreenBuffer before = Screen();
        ShowNodeRecord(record, node_index);
        const ScreenBuffer& now = Screen();
        if (auto changed = ChangedOutside(before, now, {NodeNumberCells, ValueArea}))
            FUZZ_CHECK(false, "the panel drew outside its cells, at " + *changed);
        CheckPanel(now, record, node_index);
        FUZZ_CHECK(console.Keys.Bells == 0, "a value rang the bell");
    }
    return 0;
}
