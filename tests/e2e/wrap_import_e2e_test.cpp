// The real program in a real terminal emulator: a typed sentence wraps and
// arrives at the node as shown; F9 imports a file that is then sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bbs/node_record.h"
#include "e2e/terminal_session.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

const char* const F9 = "\033[20~";
const char* const F10 = "\033[21~";

// A BBS with three nodes, callers on nodes 1 and 3, and node messages in
// msg/.
class WrapImportEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The empty record in the middle holds the place of node 2, which makes Walt Brennan node
        // 3, the one OpenEditor writes to.
        Bbs.Write("USERON.BBS",
                  EncodeUserOnFile({NodeRecord{"Sandra Kowalski", "Sandy", 14400, "Rotterdam", 0, 0, "", 212},
                                    NodeRecord{}, NodeRecord{"Walt Brennan", "Sparky", 2400, "Moose Jaw", 1, 0, "", 6}}));
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
    }

    // Start moves the whole test process into the BBS directory. Going back here leaves that
    // directory before Bbs is destroyed and gives the next test its usual starting point.
    void TearDown() override { std::filesystem::current_path(Old); }

    // The program, started on the node browser from the BBS directory, so
    // that names typed at the prompt are short.
    std::unique_ptr<TerminalSession> Start(std::vector<std::string> argv = {QUILLOMATIC}) {
        // Must come before the session is made: the program inherits the working directory at the
        // fork.
        std::filesystem::current_path(Bbs.Path);
        auto session = std::make_unique<TerminalSession>(std::move(argv),
                                                         std::vector<std::string>{"RA=" + Bbs.Path.string(), "TERM=xterm-256color", "ESCDELAY=25"});
        EXPECT_TRUE(session->WaitForText("Sandra Kowalski")) << session->RowText(1);
        return session;
    }
    // S, then node 3 at the prompt: the empty editor.
    void OpenEditor(TerminalSession& s) {
        // Each key waits for the screen that takes it. A failed ASSERT leaves only this helper;
        // the calling test runs on.
        s.Send("S");
        ASSERT_TRUE(s.WaitForText("Send To Node"));
        s.Send("3\r");
        ASSERT_TRUE(s.WaitForText("Quillomat Editor"));
        // The title can show before the rest of the window is drawn; the tests read cells right
        // after this.
        ASSERT_TRUE(s.WaitQuiet());
    }
    // Inside row r of the editor window, its 59 text columns; anything but
    // ASCII shows as '?'.
    static std::string Shown(const TerminalSession& s, int r) {
        std::string shown;
        // Columns 10 to 68 are the 59 text columns, and row 1 of the window is screen row 4.
        for (int column = 10; column <= 68; ++column) {
            char32_t ch = s.Cell(column, 3 + r).Char;
            // One char for each column keeps the result at 59 bytes, the length Padded gives.
            shown.push_back(ch < 128 ? static_cast<char>(ch) : '?');
        }
        return shown;
    }
    // The line may have at most 59 characters; a longer one would wrap the unsigned subtraction
    // around to a huge count.
    static std::string Padded(const std::string& line) { return line + std::string(59 - line.size(), ' '); }

    void SendAndLeave(TerminalSession& s) {
        s.Send(F10);
        ASSERT_TRUE(s.WaitForText("Message Sent to Node 3!"));
        s.Send("\033");
        ASSERT_TRUE(s.WaitForText("Sandra Kowalski"));
        ASSERT_TRUE(s.WaitQuiet());
        s.Send("Q");
        // Waiting for the exit also means that the program is done with its files before a test
        // reads Sent.
        EXPECT_EQ(s.WaitExit(), 0);
    }
    std::string Sent() const { return Bbs.Read("msg/NODE3.RA"); }

    TempDir Bbs;
    // Taken when the fixture is constructed, before Start can change the directory.
    std::filesystem::path Old = std::filesystem::current_path();
};

TEST_F(WrapImportEndToEnd, ATypedSentenceWrapsOnScreenAndArrivesAsTheLinesShown) {
    auto s = Start();
    OpenEditor(*s);
    s->Send("Dear caller, the board goes down for its weekly upkeep at ten tonight, so please finish your "
            "downloads and log off before then. Thank you!");
    ASSERT_TRUE(s->WaitForText("Thank you!"));
    ASSERT_TRUE(s->WaitQuiet());
    // The breaks follow from the 59 columns: the first line has 57 characters and " ten" would
    // make 61; the second has 56 and " before" would make 63.
    const std::string lines[] = {"Dear caller, the board goes down for its weekly upkeep at",
                                 "ten tonight, so please finish your downloads and log off", "before then. Thank you!"};
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Shown(*s, r), Padded(lines[r - 1])) << "row " << r;
    // Window row 3 is screen row 6, and the cursor stands just after the 23 characters of the last
    // line.
    EXPECT_EQ(s->CursorRow(), 6);
    EXPECT_EQ(s->CursorColumn(), 10 + 23);
    SendAndLeave(*s);
    // The lines are joined without the padding seen on screen, so trailing blanks must not be
    // sent.
    EXPECT_NE(Sent().find("\r\n" + lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n\x0B[0A\r\n"),
              std::string::npos);
}

TEST_F(WrapImportEndToEnd, F9ImportsAFileThatIsThenSent) {
    Bbs.Write("notes.txt", "Maintenance tonight at ten.\n"
                           "A line from the prepared file that is far too long for one line of the window.\n");
    auto s = Start();
    OpenEditor(*s);
    // Typed only to be replaced: the blank fourth row and the last check show that the import
    // leaves nothing of it.
    s->Send("typed first");
    s->Send(F9);
    ASSERT_TRUE(s->WaitForText("Filename:"));
    // The bare name works because Start made the BBS directory the current one.
    s->Send("notes.txt\r");
    ASSERT_TRUE(s->WaitForText("Maintenance tonight at ten."));
    ASSERT_TRUE(s->WaitQuiet());
    // The long line breaks after 58 characters, since " line" would make 63.
    const std::string lines[] = {"Maintenance tonight at ten.",
                                 "A line from the prepared file that is far too long for one",
                                 "line of the window."};
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Shown(*s, r), Padded(lines[r - 1])) << "row " << r;
    EXPECT_EQ(Shown(*s, 4), Padded(""));
    SendAndLeave(*s);
    // The opening code stands directly before the first imported line, so nothing can have slipped
    // in ahead of it.
    EXPECT_NE(Sent().find("\r\n\x0B[0F\r\n\r\n" + lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n\x0B[0A"),
              std::string::npos);
    EXPECT_EQ(Sent().find("typed first"), std::string::npos);
}

TEST_F(WrapImportEndToEnd, AMissingFileAtThePromptIsReportedAndTheEditorGoesOn) {
    auto s = Start();
    OpenEditor(*s);
    s->Send("kept");
    s->Send(F9);
    ASSERT_TRUE(s->WaitForText("Filename:"));
    s->Send("absent.txt\r");
    ASSERT_TRUE(s->WaitForText("File not found - press a key"));
    // This key only dismisses the message. Had it reached the text, the editor would show "kept !"
    // and the wait for "kept!" would fail.
    s->Send(" ");
    s->Send("!");
    ASSERT_TRUE(s->WaitForText("kept!"));
    SendAndLeave(*s);
    EXPECT_NE(Sent().find("\r\nkept!\r\n"), std::string::npos);
}

TEST_F(WrapImportEndToEnd, AFileNamedOnTheCommandLineIsFoundInAnyCaseAndSent) {
    // The name is upper-cased as DOS users expect; the file is found all the same.
    Bbs.Write("notes.txt", "From the command line.\r\n");
    // This list replaces the default argv, so the program itself has to come first.
    auto s = Start({QUILLOMATIC, Bbs.File("notes.txt")});
    OpenEditor(*s);
    // The file is already loaded when the editor opens; no F9 is sent here.
    EXPECT_EQ(Shown(*s, 1), Padded("From the command line."));
    SendAndLeave(*s);
    EXPECT_NE(Sent().find("\r\nFrom the command line.\r\n"), std::string::npos);
}

}  // namespace

}  // namespace quill
