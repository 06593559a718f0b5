// The line list: count rules, gaps, moves, memory refusals and the budget.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/lines/line_list.h"
#include "runtime/memory.h"

namespace quill {

namespace {

using Slots = std::vector<std::optional<std::string>>;
// Stands for a slot that holds no line at all, which the tables keep apart from "", a stored empty
// line.
constexpr auto None = std::nullopt;
constexpr std::int64_t Plenty = 1 << 20;

// Reads up to Capacity, not Count, so that gaps and lines left past the count show in the
// comparison. HasLine has to decide, because GetLine gives an empty text for an empty slot as well
// as for a stored empty line.
Slots Contents(const LineList& list) {
    Slots slots;
    for (int slot = 1; slot <= list.Capacity; ++slot) {
        if (HasLine(list, slot))
            slots.emplace_back(GetLine(list, slot).str());
        else
            slots.emplace_back(None);
    }
    return slots;
}

// Bytes the list holds from the budget: length + 1 for every line.
std::int64_t Held(const LineList& list) {
    // Lines past the count hold memory too, hence the walk over every slot. A list of "a", a gap
    // and "xyz" holds 2 + 4 = 6 bytes, and a stored "" still holds 1.
    std::int64_t bytes = 0;
    for (int slot = 1; slot <= list.Capacity; ++slot)
        if (HasLine(list, slot)) bytes += static_cast<std::int64_t>(GetLine(list, slot).size()) + 1;
    return bytes;
}

// Gives the list back on every way out of a test, a failed ASSERT included. The tests declare it
// after their FreeMemoryScope, so the list is disposed of while that scope is still in force.
struct ListOwner {
    explicit ListOwner(std::int16_t capacity) : List(NewLineList(capacity)) {}
    ~ListOwner() { DisposeLineList(List); }
    LineList* List;
};

// The rows fill these fields by position, so their order matters; Budget comes last so that a row
// can leave it out.
struct Case {
    const char* Name;
    // Needs five entries, since the test reads one for each slot of a list of five.
    Slots Start;            // filled with SetLine, slot by slot
    // Set apart from Start because the two need not agree: three filled slots with a count of 2
    // put the third line past the count.
    int StartCount;         // Count before the operation
    std::function<bool(LineList&)> Operation;
    bool Result;
    int Count;
    Slots After;
    std::int64_t Budget = Plenty;  // free bytes when the operation runs
};

// Lets operations without a result share the table; their rows expect true, and the checks lie in
// Count and After. The callable is captured by copy because the lambda passed in is gone once the
// table is built.
template <typename Fn>
std::function<bool(LineList&)> Void(Fn fn) {
    return [fn](LineList& list) {
        fn(list);
        return true;
    };
}

// Count is not the number of filled slots: filling the gap in "a", gap, "c" takes it from 3 to 4.
// A refusal can also leave changes behind. Inserting "x" at slot 2 of "a", "b", "c" with 1 byte
// free moves "b" and "c" to slots 3 and 4, then fails for want of 2 bytes; Count stays 3, so "c"
// ends up past it.
const std::vector<Case> Cases = {
    {"set the empty text into slot 1", {None, None, None, None, None}, 0,
     [](LineList& l) { return SetLine(l, 1, ""); }, true, 1, {"", None, None, None, None}},
    {"set slot 5 of a new list leaves a gap", {None, None, None, None, None}, 0,
     [](LineList& l) { return SetLine(l, 5, "e"); }, true, 1, {None, None, None, None, "e"}},
    {"set over a line keeps the count", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return SetLine(l, 2, "longer"); }, true, 2, {"a", "longer", None, None, None}},
    {"set into a gap inside the count still counts", {"a", None, "c", None, None}, 3,
     [](LineList& l) { return SetLine(l, 2, "b"); }, true, 4, {"a", "b", "c", None, None}},

    {"insert in the middle moves the rest down", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return InsertLine(l, 2, "x"); }, true, 3, {"a", "x", "b", None, None}},
    {"insert at slot 1", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return InsertLine(l, 1, "x"); }, true, 3, {"x", "a", "b", None, None}},
    {"insert at Count + 1 appends", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return InsertLine(l, 3, "x"); }, true, 3, {"a", "b", "x", None, None}},
    {"insert beyond Count + 1 leaves a gap", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return InsertLine(l, 5, "x"); }, true, 3, {"a", "b", None, None, "x"}},
    {"insert without moving discards the line past the count", {"a", "b", "c", None, None}, 2,
     [](LineList& l) { return InsertLine(l, 3, "x"); }, true, 3, {"a", "b", "x", None, None}},
    {"insert with moving overwrites the line past the count", {"a", "b", "c", None, None}, 2,
     [](LineList& l) { return InsertLine(l, 1, "x"); }, true, 3, {"x", "a", "b", None, None}},
    {"insert into a full list is refused", {"a", "b", "c", "d", "e"}, 5,
     [](LineList& l) { return InsertLine(l, 2, "x"); }, false, 5, {"a", "b", "c", "d", "e"}},
    {"insert up to the last slot", {"a", "b", "c", "d", None}, 4,
     [](LineList& l) { return InsertLine(l, 1, "x"); }, true, 5, {"x", "a", "b", "c", "d"}},

    {"delete on Count 0 changes nothing", {"a", None, None, None, None}, 0,
     Void([](LineList& l) { DeleteLine(l, 1); }), true, 0, {"a", None, None, None, None}},
    {"delete in the middle moves the rest up", {"a", "b", "c", None, None}, 3,
     Void([](LineList& l) { DeleteLine(l, 2); }), true, 2, {"a", "c", None, None, None}},
    {"delete moves the line past the count up too", {"a", "b", "c", None, None}, 2,
     Void([](LineList& l) { DeleteLine(l, 1); }), true, 1, {"b", "c", None, None, None}},
    {"delete Count + 1 only lowers the count", {"a", "b", "c", None, None}, 3,
     Void([](LineList& l) { DeleteLine(l, 4); }), true, 2, {"a", "b", "c", None, None}},
    {"delete far past the count releases that line only", {"a", "b", None, None, "e"}, 3,
     Void([](LineList& l) { DeleteLine(l, 5); }), true, 2, {"a", "b", None, None, None}},
    {"delete on a full list empties the last slot", {"a", "b", "c", "d", "e"}, 5,
     Void([](LineList& l) { DeleteLine(l, 1); }), true, 4, {"b", "c", "d", "e", None}},
    {"delete the last slot of a full list", {"a", "b", "c", "d", "e"}, 5,
     Void([](LineList& l) { DeleteLine(l, 5); }), true, 4, {"a", "b", "c", "d", None}},
    {"delete a gap moves the lines below up", {"a", None, "c", None, None}, 3,
     Void([](LineList& l) { DeleteLine(l, 2); }), true, 2, {"a", "c", None, None, None}},

    {"clear releases lines beyond the count", {"a", "b", None, None, "e"}, 2,
     Void([](LineList& l) { ClearLines(l); }), true, 0, {None, None, None, None, None}},

    {"slot 0 and Capacity + 1 are refused", {"a", "b", None, None, None}, 2,
     [](LineList& l) {
         // Every call must come out false for the expected result; the first one that did not
         // would end the chain and fail the row.
         bool any = SetLine(l, 0, "x") || SetLine(l, 6, "x") || InsertLine(l, 0, "x") ||
                    InsertLine(l, 6, "x") || HasLine(l, 0) || HasLine(l, 6) || !GetLine(l, 6).empty();
         // DeleteLine reports nothing, so its refusal shows only in the count staying 2. A delete
         // at an empty slot inside the list would have lowered it.
         DeleteLine(l, 0);
         DeleteLine(l, 6);
         return any;
     },
     false, 2, {"a", "b", None, None, None}},

    {"set refused for want of memory leaves the slot empty and counted", {"a", None, None, None, None}, 1,
     [](LineList& l) { return SetLine(l, 2, "xyz"); }, false, 2, {"a", None, None, None, None}, 3},
    {"set refused over a line loses the old line", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return SetLine(l, 1, "xyz"); }, false, 2, {None, "b", None, None, None}, 0},
    {"set takes exactly length + 1", {None, None, None, None, None}, 0,
     [](LineList& l) { return SetLine(l, 1, "xyz"); }, true, 1, {"xyz", None, None, None, None}, 4},
    {"insert refused after moving leaves a gap and the last line past the count", {"a", "b", "c", None, None}, 3,
     [](LineList& l) { return InsertLine(l, 2, "x"); }, false, 3, {"a", None, "b", "c", None}, 1},
    {"insert refused at Count + 1 leaves the slot empty", {"a", "b", None, None, None}, 2,
     [](LineList& l) { return InsertLine(l, 3, "x"); }, false, 2, {"a", "b", None, None, None}, 0},
};

TEST(LineListTest, CountRulesGapsMovesAndRefusals) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        // Ample memory while the list is filled, so that only the operation itself can be refused.
        FreeMemoryScope scope(Plenty);
        ListOwner owner(5);
        LineList& list = *owner.List;
        for (int slot = 1; slot <= 5; ++slot) {
            // A gap must be skipped, as setting "" would store a line there.
            if (c.Start[slot - 1]) {
                ASSERT_TRUE(SetLine(list, slot, Text(*c.Start[slot - 1])));
            }
        }
        // Replaces the count SetLine arrived at, and must therefore follow the filling.
        list.Count = static_cast<std::int16_t>(c.StartCount);

        FreeMemoryScope budget(c.Budget);
        // Whatever the list gives back or takes must show in the budget.
        const std::int64_t total = FreeMemory() + Held(list);
        EXPECT_EQ(c.Operation(list), c.Result);
        EXPECT_EQ(list.Count, c.Count);
        EXPECT_EQ(Contents(list), c.After);
        // Setting "longer" over "b" raises the bytes held from 4 to 9, so the free memory must
        // fall by 5; a line lost without being released would break the sum.
        EXPECT_EQ(FreeMemory() + Held(list), total);
    }
}

TEST(LineListTest, NewListIsEmpty) {
    ListOwner owner(700);
    EXPECT_EQ(owner.List->Capacity, 700);
    EXPECT_EQ(owner.List->Count, 0);
    for (int slot = 1; slot <= 700; ++slot) {
        EXPECT_FALSE(HasLine(*owner.List, slot));
        EXPECT_TRUE(GetLine(*owner.List, slot).empty());
    }
}

TEST(LineListTest, LongestLineTakesTwoHundredFiftySixBytesAndReadsBackWhole) {
    // Exactly one longest line, 255 characters and 1 byte more. The list made under this scope
    // takes nothing from it, or the line would not fit.
    FreeMemoryScope scope(256);
    ListOwner owner(3);
    Text line(255, 'q');
    // A byte above 127 at the front and a NUL at the very end show that the text is neither
    // altered nor cut at a NUL.
    line.Set(0, 0xB3);
    line.Set(254, 0x00);
    ASSERT_TRUE(SetLine(*owner.List, 1, line));
    EXPECT_EQ(FreeMemory(), 0);
    EXPECT_EQ(GetLine(*owner.List, 1), line);
    // Nothing left for even the empty line.
    EXPECT_FALSE(InsertLine(*owner.List, 1, ""));
    // The refused insert had already moved the line down from slot 1, which needs no memory.
    EXPECT_EQ(GetLine(*owner.List, 2), line);
}

TEST(LineListTest, DisposeAndClearGiveEveryByteBack) {
    FreeMemoryScope scope(1000);
    ListOwner owner(4);
    LineList* other = NewLineList(4);
    for (LineList* list : {owner.List, other}) {
        SetLine(*list, 1, "one");
        // Counts as the second line, so Count is 2 while the text lies in slot 4; releasing only
        // up to the count would miss it.
        SetLine(*list, 4, "beyond the count");
        InsertLine(*list, 1, "");
    }
    EXPECT_LT(FreeMemory(), 1000);
    ClearLines(*owner.List);
    DisposeLineList(other);
    // Reached with the first list still alive: clearing returns the lines' bytes and leaves the
    // list usable, as the next line shows.
    EXPECT_EQ(FreeMemory(), 1000);
    EXPECT_TRUE(SetLine(*owner.List, 2, "again"));
    // The count starts again from 0, whichever slot is filled first.
    EXPECT_EQ(owner.List->Count, 1);
}

TEST(LineListTest, RepeatedRefusalsNeverReachPastTheSlots) {
    FreeMemoryScope scope(0);
    ListOwner owner(2);
    LineList& list = *owner.List;
    // Each refused fill of an empty slot counts, so Count can outgrow Capacity.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(SetLine(list, 2, "x"));
    EXPECT_EQ(list.Count, 4);
    EXPECT_FALSE(InsertLine(list, 1, ""));
    // Each delete within the slots lowers the count by one even where there is no line, so two of
    // them take it from 4 to 2.
    DeleteLine(list, 1);
    DeleteLine(list, 2);
    EXPECT_EQ(list.Count, 2);
    // The parentheses keep the macro from taking the comma inside the braces as the end of an
    // argument.
    EXPECT_EQ(Contents(list), (Slots{None, None}));
}

}  // namespace

}  // namespace quill
