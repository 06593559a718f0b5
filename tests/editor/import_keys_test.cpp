// F9 and the sends after it, through the command loop's keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_fixture.h"
#include "editor/import.h"
#include "editor/send_message.h"
#include "draw/display.h"

namespace quill {

namespace {

// F9 names files relative to where the sysop started the program.
class ImportKeys : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Old = std::filesystem::current_path();
        std::filesystem::current_path(Files.Path);
        Open("7");
    }
    void TearDown() override {
        std::filesystem::current_path(Old);
        EditorTest::TearDown();
    }
    std::string Sent() const { return Bbs.Read("msg/NODE7.RA"); }

    TempDir Files;
    std::filesystem::path Old;
};

TEST_F(ImportKeys, F9LoadsTheNamedFileAndF10SendsIt) {
    Files.Write("notes.txt", "The board goes down\nat ten tonight.\n");
    SetLines({"typed before"});
    Keys.Extended(Scan::F9);
    Keys.Type("notes.txt\r");
    Keys.Extended(Scan::F10);
    Run();
    EXPECT_EQ(List->Count, 2);
    EXPECT_EQ(Shown(1), "The board goes down" + std::string(40, ' '));
    EXPECT_EQ(Shown(2), "at ten tonight." + std::string(44, ' '));
    EXPECT_EQ(Shown(3), std::string(59, ' '));
    EXPECT_EQ(Sent(), NodeMessageBytes(*List));
    EXPECT_NE(Sent().find("\r\nThe board goes down\r\nat ten tonight.\r\n"), std::string::npos);
    // The imported file is only read.
    EXPECT_EQ(Files.Read("notes.txt"), "The board goes down\nat ten tonight.\n");
    EXPECT_EQ(Window->FileName, Bbs.File("msg/NODE7.RA"));
}

// F1 at the prompt shows its keys; the key that closes the window does
// nothing else, and the name is typed on where it was.
TEST_F(ImportKeys, F1AtThePromptShowsItsKeysAndTheNameGoesOn) {
    Files.Write("notes.txt", "The board goes down\n");
    Keys.Extended(Scan::F9);
    Keys.Type("not");
    Keys.Extended(Scan::F1);
    std::vector<std::string> rows;
    Keys.During([&] {
        for (int row = 1; row <= 25; ++row) rows.push_back(RowChars(row));
    });
    Keys.Key('x');
    Keys.Type("es.txt\r");
    Run();
    EXPECT_EQ(MissingFromKeyWindow(rows, " File Name Keys ", FileNamePromptKeys()), "");
    EXPECT_EQ(Shown(1), "The board goes down" + std::string(40, ' '));
}

TEST_F(ImportKeys, EscAtThePromptChangesNothingAndEditingGoesOn) {
    Files.Write("notes.txt", "not wanted\r\n");
    SetLines({"kept"});
    Keys.Extended(Scan::F9);
    Keys.Type("notes.txt\x1b");
    Keys.Type("!");
    Run();
    EXPECT_EQ(Line(1), "!ept");  // typed over, where the cursor stood before F9
    EXPECT_EQ(List->Count, 1);
    EXPECT_EQ(Window->FileName, "");
    EXPECT_EQ(RowAttrs(19, 9, 70), Attrs(62, WindowAttr));  // the loop has ended
    EXPECT_FALSE(Bbs.Exists("msg/NODE7.RA"));
}

TEST_F(ImportKeys, AMissingFileIsReportedAndTheTypedTextIsSentAsItWas) {
    SetLines({"typed by hand"});
    Keys.Extended(Scan::F9);
    Keys.Type("absent.txt\r");
    Keys.Key(' ');  // the key the notice waits for
    Keys.Extended(Scan::F10);
    Run();
    EXPECT_EQ(Line(1), "typed by hand");
    EXPECT_NE(Sent().find("\r\ntyped by hand\r\n"), std::string::npos);
}

TEST_F(ImportKeys, TheNoticeStaysOnTheFrameLineUntilAKeyIsPressed) {
    Keys.KeepShown = true;
    Keys.Extended(Scan::F9);
    Keys.Type("absent.txt\r");
    Keys.Pause();
    Keys.Key(' ');
    Keys.Pause();
    Run();
    ASSERT_GE(Keys.ShownHistory.size(), 2u);
    const ScreenBuffer& waiting = Keys.ShownHistory[Keys.ShownHistory.size() - 2];
    EXPECT_EQ(CellChars(waiting, 19, 10, 68), "File not found - press a key" + std::string(31, ' '));
    EXPECT_EQ(CellAttr(waiting, 10, 19), 0x1E);
    // Afterwards the frame line is whole again, in the active frame's
    // colour, and the position is back.
    const ScreenBuffer& after = Keys.ShownHistory.back();
    EXPECT_EQ(CellChars(after, 19, 9, 70), "\xD4" + std::string(43, '\xCD') + " Ln 1 Col 1 OVR \xCD\xBE");
    EXPECT_EQ(CellAttr(after, 10, 19), FieldAttr);
}

TEST_F(ImportKeys, AStatusLineAfterANoticeStandsOnAWholeFrame) {
    Keys.Extended(Scan::F9);
    Keys.Type("absent.txt\r");
    Keys.Key(' ');
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Run();
    EXPECT_EQ(CellChars(Keys.ShownCells, 19, 9, 70),
              "\xD4\xCD Message Sent to Node 7!" + std::string(18, '\xCD') + " Ln 1 Col 1 OVR \xCD\xBE");
}

}  // namespace

}  // namespace quill
