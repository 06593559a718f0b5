// Display setup: the scheme for each display kind, cursor shapes, restore.
#include <gtest/gtest.h>

#include "console/console.h"
#include "draw/display.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using ColourDisplay = ConsoleTest;
using MonoDisplay = MonoConsoleTest;

// What one kind of display must show: three attributes, then the shapes that SetLineCursor and
// SetBlockCursor must leave. The tests fill it by position, so the order of the fields matters: in
// {0x78, 0x70, 0x30, {6, 7}, {2, 8}} the last pair is the block cursor.
struct Scheme {
    Attr Window, Field, Status;
    CursorShape Line, Block;
};

void ExpectScheme(const Scheme& expected) {
    EXPECT_EQ(WindowAttr, expected.Window);
    EXPECT_EQ(FieldAttr, expected.Field);
    EXPECT_EQ(StatusAttr, expected.Status);
    SetLineCursor();
    EXPECT_EQ(GetCursorShape(), expected.Line);
    SetBlockCursor();
    EXPECT_EQ(GetCursorShape(), expected.Block);
    // The hidden shape is the same on both kinds of display, so it is not part of Scheme. It is
    // also the shape in force when this helper returns.
    SetHiddenCursor();
    EXPECT_EQ(GetCursorShape(), (CursorShape{0x20, 0}));
}

TEST_F(ColourDisplay, UsesTheColourSchemeAndShapes) {
    EXPECT_FALSE(IsMonochrome);
    ExpectScheme({0x78, 0x70, 0x30, {6, 7}, {2, 8}});
}

TEST_F(MonoDisplay, UsesTheMonochromeSchemeAndShapes) {
    EXPECT_TRUE(IsMonochrome);
    ExpectScheme({0x07, 0x0F, 0x70, {10, 11}, {2, 11}});
}

TEST(MakeAttrTest, ForegroundPlusSixteenTimesBackground) {
    EXPECT_EQ(MakeAttr(8, 7), 0x78);
    EXPECT_EQ(MakeAttr(14, 1), 0x1E);
    EXPECT_EQ(MakeAttr(15, 15), 0xFF);
    // The sum is kept to one byte: 0 + 16 * 16 = 256 wraps to 0x00.
    EXPECT_EQ(MakeAttr(0, 16), 0x00);
}

TEST_F(ColourDisplay, HideCursorRemembersTheShapeShowCursorPutsItBack) {
    SetCursorShape({2, 8});
    HideCursor();
    EXPECT_EQ(GetCursorShape(), (CursorShape{0xFF, 0xFF}));
    ShowCursor();
    EXPECT_EQ(GetCursorShape(), (CursorShape{2, 8}));
    HideCursor();
    HideCursor();  // remembers the hidden shape now
    ShowCursor();
    EXPECT_EQ(GetCursorShape(), (CursorShape{0xFF, 0xFF}));
}

TEST_F(ColourDisplay, TheExitRoutinePutsBackAttributeAndShapeButKeepsTheScreen) {
    TextAttr = 0x1E;
    HideCursor();
    WriteText("last words");
    RunExitRoutines();
    EXPECT_EQ(TextAttr, 0x07);
    EXPECT_EQ(GetCursorShape(), (CursorShape{6, 7}));
    EXPECT_EQ(RowChars(1, 1, 10), "last words");
    EXPECT_EQ(LastMode, ModeColour80);
}

// Going back from ModeMono blanks the cells, which is why the routine must leave an unchanged mode
// alone.
TEST_F(ColourDisplay, TheExitRoutineSetsTheModeBackOnlyWhenItChanged) {
    WriteText("gone");
    SetTextMode(ModeMono);
    WriteText("mono");
    RunExitRoutines();
    EXPECT_EQ(LastMode, ModeColour80);
    EXPECT_EQ(RowChars(1, 1, 4), "    ");
}

TEST_F(ColourDisplay, TheExitRoutineRunsBeforeThoseRegisteredEarlier) {
    RunExitRoutines();
    std::vector<Attr> seen;
    // Registered before InitScreenServices, so it runs after the display's own routine and sees
    // the restored 0x07. In order of registration it would see 0x4F.
    AddExitRoutine([&] { seen.push_back(TextAttr); });
    InitScreenServices();
    TextAttr = 0x4F;
    RunExitRoutines();
    EXPECT_EQ(seen, std::vector<Attr>{0x07});
}

}  // namespace

}  // namespace quill
