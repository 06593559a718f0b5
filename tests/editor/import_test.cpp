/*
 * Checks how a file's bytes become lines in the editor's list, what the frame line reports when a
 * load goes wrong, and where the next send writes. Each test scripts its keys first and then calls
 * LoadFile directly, or ImportFile, which asks for the name before loading. The window's FileName
 * carries the state between steps: it names the file going in and the node's message path coming
 * out, and SendMessage picks it up from there. The fixture points the RA variable at a temporary
 * board directory, so CONFIG.RA must stand there before a load, and tests remove it afterwards to
 * show that it is not read twice.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/editor_window.h"
#include "editor/import.h"
#include "editor/send_message.h"
#include "runtime/halt.h"
#include "draw/text_helpers.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// Expected on all 59 cells of a notice, the blanks that pad it included.
constexpr Attr Notice = 0x1E;

// Names typed at the prompt are found from where the program started.
struct InDirectory {
    // Old is set in the initialiser list, before the body changes the directory, so it holds the
    // place to go back to.
    explicit InDirectory(const std::filesystem::path& dir) : Old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // The current directory belongs to the whole process, so it is put back even when a test
    // returns early. A local InDirectory also ends before the fixture's Files, so the process has
    // left the directory by then.
    ~InDirectory() { std::filesystem::current_path(Old); }
    std::filesystem::path Old;
};

// RA names a BBS directory whose CONFIG.RA puts node messages in msg/; the
// message is for node 3.
class ImportTest : public EditorWindowTest {
protected:
    // The base class goes first, since the lines below set fields of the Editor and Bbs paths on
    // top of its state. The msg directory is made because the sends write NODE3.RA into it.
    void SetUp() override {
        EditorWindowTest::SetUp();
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
        // The value is copied into a string before setenv, which may invalidate the pointer getenv
        // returned. HadRa tells a variable that was unset from one that was empty, so TearDown can
        // restore either.
        const char* old = std::getenv("RA");
        OldRa = old ? old : "";
        HadRa = old != nullptr;
        ::setenv("RA", Bbs.Path.c_str(), 1);
        Editor.NodeNumberText = "3";
        Editor.SentMarker = Text();
    }
    // Undoes SetUp in reverse: the environment first, then the base class.
    void TearDown() override {
        if (HadRa)
            ::setenv("RA", OldRa.c_str(), 1);
        else
            ::unsetenv("RA");
        EditorWindowTest::TearDown();
    }

    // Loads a file of these bytes, as the command line or F9 names it.
    void LoadBytes(const std::string& bytes) {
        // The same name is written over for each case, so a table of cases needs no file names of
        // its own.
        Files.Write("notes.txt", bytes);
        Window.FileName = Text(Files.File("notes.txt"));
        LoadFile(Window);
    }
    std::string MessagePath() const { return Bbs.File("msg/NODE3.RA"); }
    // 20 GB that take no room: zeros without a line end, as /var/log/lastlog.
    std::string SparseFile() const {
        // The empty file is written first because resize_file works on an existing file.
        Files.Write("lastlog", "");
        // The shift is done in uintmax_t, as 20 << 30 does not fit a 32-bit int. The grown part
        // reads as zeros.
        std::filesystem::resize_file(Files.Path / "lastlog", std::uintmax_t{20} << 30);
        return Files.File("lastlog");
    }
    // Line, screen row and top line must agree: CurLine is TopLine + ScreenRow - 1, here 1 + 1 -
    // 1.
    void ExpectAtTop() const {
        EXPECT_EQ(Window.TopLine, 1);
        EXPECT_EQ(Window.CurLine, 1);
        EXPECT_EQ(Window.ScreenRow, 1);
        EXPECT_EQ(Window.CursorCol, 1);
    }
    // The frame's bottom line inside the corners.
    std::string FrameLine() const { return RowChars(19, 10, 68); }
    // The frame line as shown while a notice waited for its key.
    std::string ShownFrameLine() const { return CellChars(Keys.ShownCells, 19, 10, 68); }
    std::vector<Attr> ShownFrameAttrs() const {
        std::vector<Attr> attrs;
        // CellAttr takes the column before the row, the reverse of CellChars above.
        for (int column = 10; column <= 68; ++column) attrs.push_back(CellAttr(Keys.ShownCells, column, 19));
        return attrs;
    }

    // Bbs holds the board's configuration and messages, Files what is imported, so a test can take
    // CONFIG.RA away without touching the imported file.
    TempDir Bbs, Files;
    std::string OldRa;
    bool HadRa = false;
};

// Bytes is a std::string, so a case can hold NUL bytes if it gives the length. An empty Text means
// that no line at all is held, not one empty line.
struct FileCase {
    const char* Name;
    std::string Bytes;
    Lines Text;
};

TEST_F(ImportTest, AFileReplacesTheTextLineByLine) {
    const std::string a300 = Chars(300, 'z');
    // A window line takes 59 characters. The 300-character line is cut to 255 first, giving 4 * 59
    // = 236 and a rest of 19; the other 45 are dropped and "next" still starts its own line. The
    // 60-character line breaks at its blank into 54 and 5. In the mixed case CR LF is one line
    // end, but LF CR is two, which leaves the empty line before "five".
    const FileCase cases[] = {
        {"three short lines", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
        {"an empty file", "", {}},
        {"a final line without a line end", "one\r\ntwo", {"one", "two"}},
        {"a line as long as the window's line", Chars(59, 'a') + "\r\n", {Chars(59, 'a')}},
        {"one character longer", Chars(54, 'a') + " bcdef\r\n", {Chars(54, 'a'), "bcdef"}},
        {"a 300-character line: its first 255, cut to the line", a300 + "\r\nnext\r\n",
         {Chars(59, 'z'), Chars(59, 'z'), Chars(59, 'z'), Chars(59, 'z'), Chars(19, 'z'), "next"}},
        {"a 70-character line cut at its last blank within the line",
         Chars(30, 'a') + " " + Chars(18, 'b') + " " + Chars(20, 'c'),
         {Chars(30, 'a') + " " + Chars(18, 'b'), Chars(20, 'c')}},
        {"a 50-character word and 20 blanks", Chars(50, 'w') + Chars(20, ' ') + "\r\nend", {Chars(50, 'w'), "", "end"}},
        {"LF line ends", "one\ntwo\nthree\n", {"one", "two", "three"}},
        {"CR line ends", "one\rtwo\rthree\r", {"one", "two", "three"}},
        {"mixed line ends", "one\r\ntwo\nthree\rfour\n\rfive", {"one", "two", "three", "four", "", "five"}},
        {"an empty line kept", "one\r\n\r\ntwo\r\n", {"one", "", "two"}},
        {"nothing after 1Ah", "one\r\ntwo\x1Athree\r\nfour\r\n", {"one", "two"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        Load({"old one", "old two", "old three", "old four", "old five"});
        Place(4, 7);
        Window.TopLine = 2;
        Window.ScreenRow = 3;
        LoadBytes(c.Bytes);
        EXPECT_EQ(Held(), c.Text);
        ExpectAtTop();
        // The window ends up named for the node's message, not for the file just read, so a later
        // send cannot overwrite the imported file.
        EXPECT_EQ(Window.FileName, MessagePath());
    }
}

// A file that is UTF-8 throughout, with a character beyond ASCII, arrives
// in CP437; any other file, a CP437 one from DOS among them, byte for byte.
TEST_F(ImportTest, AUtf8FileArrivesInCp437AndAnyOtherAsItIs) {
    const std::string e300 = [] {
        std::string e;
        for (int i = 0; i < 300; ++i) e += "\xC3\xA9";
        return e;
    }();
    const std::string e2000 = [] {
        std::string e;
        for (int i = 0; i < 2000; ++i) e += "\xC3\xA9";
        return e;
    }();
    const FileCase cases[] = {
        {"accented letters, box pieces, quotes and the euro",
         "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\nCaf\xC3\xA9 \xC2\xBD \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 "
         "\xE2\x80\x9Cquoted\xE2\x80\x9D 5\xE2\x82\xAC \xF0\x9F\x98\x80\r\n",
         {"Gr\x81\xE1" "e aus K\x94ln", "Caf\x82 \xAB \xC9\xCD\xBB \"quoted\" 5EUR ?"}},
        {"a byte order mark", "\xEF\xBB\xBF" "Caf\xC3\xA9\r\n", {"Caf\x82"}},
        {"a CP437 file from DOS", "Gr\x81\xE1" "e\r\n\xC9\xCD\xBB\r\n", {"Gr\x81\xE1" "e", "\xC9\xCD\xBB"}},
        {"UTF-8 but for one byte", "Caf\xC3\xA9\r\nna\xEFve\r\n", {"Caf\xC3\xA9", "na\xEFve"}},
        {"a character begun on one line and ended on the next", "Caf\xC3\r\n\xA9\r\n", {"Caf\xC3", "\xA9"}},
        {"plain ASCII", "plain\r\n", {"plain"}},
        {"a NUL byte in a UTF-8 file, kept", std::string("K\xC3\xB6ln\0\r\n", 8), {std::string("K\x94ln\0", 5)}},
        {"300 characters in 600 bytes: the first 255 characters", e300 + "\r\nnext\r\n",
         {Chars(59, '\x82'), Chars(59, '\x82'), Chars(59, '\x82'), Chars(59, '\x82'), Chars(19, '\x82'), "next"}},
        {"a line longer than is read of it", e2000 + "\r\nnext\r\n",
         {Chars(59, '\x82'), Chars(59, '\x82'), Chars(59, '\x82'), Chars(59, '\x82'), Chars(19, '\x82'), "next"}},
        {"a plain form longer than its character, cut with the line", Chars(254, 'a') + "\xE2\x84\xA2\r\n",
         {Chars(59, 'a'), Chars(59, 'a'), Chars(59, 'a'), Chars(59, 'a'), Chars(18, 'a') + "("}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        LoadBytes(c.Bytes);
        EXPECT_EQ(Held(), c.Text);
    }
}

// A sparse file of 20 GB reads as zeros, one endless line: its start is
// loaded at once, and the frame line says the file was cut.
TEST_F(ImportTest, AnEndlessLineLoadsItsStartAndSaysTheFileWasCut) {
    const std::string path = SparseFile();
    DrawFrame(9, 3, 70, 19, FieldAttr);
    // The pause stands before the key in the script, so ShownCells keeps the screen as it was
    // while the notice waited; the key then removes the notice.
    Keys.Pause();
    Keys.Key(' ');
    Window.FileName = Text(path);
    LoadFile(Window);
    // Built by count, since a literal of NULs would end at its first one. The 255 zeros split as 4
    // * 59 + 19, like any line without blanks.
    const std::string zeros(59, '\0');
    EXPECT_EQ(Held(), (Lines{zeros, zeros, zeros, zeros, std::string(19, '\0')}));
    EXPECT_EQ(ShownFrameLine(), "Lines too long: only the start loaded - press a key" + Chars(8, ' '));
    EXPECT_EQ(ShownFrameAttrs(), Attrs(59, Notice));
    EXPECT_TRUE(Keys.ScriptDone());
}

// Ctrl-C while the file is read ends the run there, between two blocks,
// before any line of it is stored.
TEST_F(ImportTest, CtrlBreakDuringTheReadEndsTheRun) {
    Load({"old"});
    Keys.Break();
    Window.FileName = Text(SparseFile());
    EXPECT_EQ(HaltCode([&] { LoadFile(Window); }), 255);
    // "old" is gone as well: the list is emptied before the reading begins.
    EXPECT_EQ(List->Count, 0);
}

TEST_F(ImportTest, TheImportedTextIsShownFromTheTop) {
    // Twenty old lines fill the 15 rows of the window, so the blank row 6 shows that rows below
    // the new text are wiped too.
    Fill(20, "old");
    LoadBytes("first\r\nsecond\r\n");
    EXPECT_EQ(RowChars(4, 10, 69), "first" + Chars(55, ' '));
    EXPECT_EQ(RowChars(5, 10, 69), "second" + Chars(54, ' '));
    EXPECT_EQ(RowChars(6, 10, 69), Chars(60, ' '));
    EXPECT_EQ(RowAttrs(4, 10, 69), Attrs(60, WindowAttr));
}

TEST_F(ImportTest, ControlBytesFromTheFileAreStoredAndShownAsGlyphs) {
    // Forty characters, so it fits one window line and each byte has a cell of its own. If the
    // bytes were acted on, the tab would shift the text, 07h would ring the bell and the escape
    // sequence could clear the screen.
    const std::string line = std::string("tab\there, bell\x07, escape\x1B[2J, backspace\x08") + "\x0C";
    LoadBytes(line + "\r\n");
    EXPECT_EQ(Held(), (Lines{line}));
    EXPECT_EQ(RowChars(4, 10, 10 + static_cast<int>(line.size()) - 1), line);
    EXPECT_EQ(Keys.Bells, 0);
    EXPECT_EQ(GetWindow(), (WindowRect{10, 4, 69, 18}));
}

TEST_F(ImportTest, AFileLongerThanTheListStopsAtItsEndAndSaysSo) {
    struct Case {
        const char* Name;
        int Lines;
        std::string Last;  // the file's last line
        bool Whole;
    };
    // The list holds 700 lines, and lines count after cutting. With 699 in the file, 698 go in
    // whole and the last adds its pieces: two make 700, which fits, three make 701, which does
    // not. The last line of the third piece case breaks into 54 a's, 58 b's and "cd".
    const Case cases[] = {
        {"700 lines", 700, "last", true},
        {"701 lines", 701, "last", false},
        {"699 lines, the last cut in two", 699, Chars(54, 'a') + " bcdef", true},
        {"699 lines, the last cut in three", 699, Chars(54, 'a') + " " + Chars(58, 'b') + " cd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes;
        for (int i = 1; i < c.Lines; ++i) bytes += "line " + std::to_string(i) + "\r\n";
        bytes += c.Last + "\r\n";
        DrawFrame(9, 3, 70, 19, WindowAttr);
        // A whole file gets no key, so an unexpected notice would run out of script and fail the
        // test.
        if (!c.Whole) {
            Keys.Pause();
            Keys.Key(' ');
        }
        LoadBytes(bytes);
        EXPECT_EQ(List->Count, 700);
        EXPECT_EQ(GetLine(*List, 699), c.Lines == 699 ? Chars(54, 'a') : "line 699");
        EXPECT_FALSE(HasLine(*List, 701));
        if (c.Whole) {
            EXPECT_EQ(FrameLine(), Chars(59, '\xCD'));
        } else {
            EXPECT_EQ(ShownFrameLine(), "Only the first 700 lines loaded - press a key" + Chars(14, ' '));
            EXPECT_EQ(ShownFrameAttrs(), Attrs(59, Notice));
            EXPECT_EQ(FrameLine(), Chars(59, '\xCD'));  // gone with the key
        }
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

// The name and the marker change before the file turns out to be missing, while the text and the
// cursor position stay.
TEST_F(ImportTest, AMissingFileIsReportedAndChangesOnlyTheNameAndTheMarker) {
    Load({"kept one", "kept two"});
    Place(2, 5);
    Editor.SentMarker = "earlier send";
    DrawFrame(9, 3, 70, 19, FieldAttr);
    Keys.Pause();
    Keys.Key('x');
    Window.FileName = Text(Files.File("MISSING.TXT"));
    LoadFile(Window);
    EXPECT_EQ(ShownFrameLine(), "File not found - press a key" + Chars(31, ' '));
    EXPECT_EQ(ShownFrameAttrs(), Attrs(59, Notice));
    EXPECT_EQ(FrameLine(), Chars(59, '\xCD'));
    EXPECT_TRUE(Keys.ScriptDone());
    EXPECT_EQ(Held(), (Lines{"kept one", "kept two"}));
    EXPECT_EQ(Window.CurLine, 2);
    EXPECT_EQ(Window.CursorCol, 5);
    EXPECT_EQ(Editor.SentMarker, "");
    EXPECT_EQ(Window.FileName, MessagePath());
}

// A FIFO (which would hold the editor), a directory and a device are
// there, but no file to load: the notice says so, and nothing changes.
TEST_F(ImportTest, SomethingThatIsNoRegularFileIsToldSo) {
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a load
    // that did so would hang here.
    ASSERT_EQ(::mkfifo(Files.File("PIPE").c_str(), 0600), 0);
    std::filesystem::create_directory(Files.Path / "FOLDER");
    for (const std::string& name : {Files.File("PIPE"), Files.File("FOLDER"), std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        Load({"kept"});
        Place(1, 1);
        Keys.Pause();
        Keys.Key('x');
        Window.FileName = Text(name);
        LoadFile(Window);
        EXPECT_EQ(ShownFrameLine(), "Not a regular file - press a key" + Chars(27, ' '));
        EXPECT_EQ(Held(), (Lines{"kept"}));
        EXPECT_EQ(Window.FileName, MessagePath());
    }
}

TEST_F(ImportTest, ASuccessfulImportLeavesTheSentMarker) {
    Editor.SentMarker = "earlier send";
    LoadBytes("text\r\n");
    EXPECT_EQ(Editor.SentMarker, "earlier send");
}

TEST_F(ImportTest, AReadFailureKeepsWhatWasReadAndSaysSo) {
    // Reading this file at its start fails after it opened.
    Load({"old"});
    Keys.Pause();
    Keys.Key(' ');
    // It counts as a regular file and so gets past the check in the test above, but address 0 is
    // not mapped and the first read fails. The old text has been cleared by then, hence the count
    // of 0.
    Window.FileName = "/proc/self/mem";
    LoadFile(Window);
    EXPECT_EQ(List->Count, 0);
    EXPECT_EQ(ShownFrameLine(), "Read error: the rest of the file not loaded - press a key" + Chars(2, ' '));
    EXPECT_TRUE(Keys.ScriptDone());
}

TEST_F(ImportTest, WithoutConfigRaTheRunEndsBeforeTheFileIsLookedAt) {
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    Load({"old"});
    Files.Write("notes.txt", "new\r\n");
    Window.FileName = Text(Files.File("notes.txt"));
    // CONFIG.RA is read before the list is emptied, so "old" survives this halt, unlike the one
    // from Ctrl-C.
    EXPECT_EQ(HaltCode([&] { LoadFile(Window); }), 1);
    EXPECT_EQ(GetLine(*List, 1), "old");
}

// F9 has a text to lose: the file comes in all the same, and the next F10
// reads CONFIG.RA again.
TEST_F(ImportTest, F9ImportsTheFileWhenConfigRaCannotBeRead) {
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    Files.Write("notes.txt", "imported\r\n");
    InDirectory here(Files.Path);
    Keys.Type("notes.txt\r");
    Window.FileName = "EARLIER";
    ImportFile(Window);
    EXPECT_EQ(Held(), (Lines{"imported"}));
    // The empty name records that the message path is still unknown, which makes the send below
    // look it up in CONFIG.RA.
    EXPECT_TRUE(Window.FileName.empty());
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
    SendMessage(Window);
    EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), NodeMessageBytes(*List));
    EXPECT_EQ(Window.FileName, MessagePath());
}

TEST_F(ImportTest, AFileNamedInUpperCaseIsFoundInAnyCase) {
    Files.Write("notes.txt", "found\r\n");
    SetFileName(Window, Text(Files.File("notes.txt")));
    // The whole path is in capitals now, directories included, so the search has to ignore case in
    // each part of it.
    ASSERT_EQ(Window.FileName, UpperCase(Text(Files.File("notes.txt"))));
    LoadFile(Window);
    EXPECT_EQ(Held(), (Lines{"found"}));
}

TEST_F(ImportTest, ThePromptAsksOnTheFrameLineAndTakesTheNameWithEnter) {
    Files.Write("notes.txt", "from the prompt\r\n");
    InDirectory here(Files.Path);
    Keys.Type("notes.txt");
    Keys.Key(13);
    Window.FileName = "EARLIER";
    ImportFile(Window);
    EXPECT_EQ(Held(), (Lines{"from the prompt"}));
    EXPECT_EQ(Window.FileName, MessagePath());
    // The prompt is gone: the frame and title are back in the field colour.
    EXPECT_EQ(RowChars(3, 9, 30), "\xD5\xCD Quillomat Editor \xCD\xCD");
    EXPECT_EQ(RowAttrs(3, 9, 70), Attrs(62, FieldAttr));
    EXPECT_EQ(RowChars(19, 9, 12), "\xD4\xCD\xCD\xCD");
    EXPECT_EQ(RowAttrs(19, 9, 70), Attrs(62, FieldAttr));
    EXPECT_EQ(GetWindow(), (WindowRect{10, 4, 69, 18}));
    EXPECT_EQ(TextAttr, WindowAttr);
}

// Typed in CP437, a name is looked for in the locale's charset: an é typed
// is part of it, and finds the file whose UTF-8 name holds one.
TEST_F(ImportTest, ACodePageLetterTypedAtThePromptIsPartOfTheName) {
    struct LocaleScope {
        // A null locale only asks for the current name. It is copied, as the next setlocale may
        // overwrite it, and the member is set before the constructor body changes the locale.
        std::string Old = std::setlocale(LC_CTYPE, nullptr);
        LocaleScope() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
        ~LocaleScope() { std::setlocale(LC_CTYPE, Old.c_str()); }
    } utf8;
    Files.Write("caf\xC3\xA9.txt", "au lait\r\n");
    InDirectory here(Files.Path);
    Keys.Type("caf\x82.txt");
    Keys.Key(13);
    ImportFile(Window);
    EXPECT_EQ(Held(), (Lines{"au lait"}));
}

TEST_F(ImportTest, ThePromptIsDrawnInTheStatusColourOverTheFrameLine) {
    Keys.Type("notes");
    // No Enter is scripted, so the prompt runs out of keys and throws, leaving its drawing on the
    // screen to be checked.
    EXPECT_THROW(AskFileName(Window), ScriptEnded);
    EXPECT_EQ(RowChars(19, 10, 69), "Filename: notes" + Chars(45, ' '));
    EXPECT_EQ(RowAttrs(19, 10, 69), Attrs(60, StatusAttr));
}

TEST_F(ImportTest, ThePromptTakesNoMoreThanItsField) {
    Keys.Type(Chars(60, 'n'));
    EXPECT_THROW(AskFileName(Window), ScriptEnded);
    // 10 cells of label, 48 of name and 2 blanks make the 60; the last 12 typed characters are
    // dropped.
    EXPECT_EQ(RowChars(19, 10, 69), "Filename: " + Chars(48, 'n') + "  ");
}

TEST_F(ImportTest, OnlyEnterAcceptsTheName) {
    const KeyCode enders[] = {27, 9, 0};  // Esc, Tab, and F2 below (F1 shows the prompt's keys)
    for (KeyCode key : enders) {
        SCOPED_TRACE(static_cast<int>(key));
        Load({"kept"});
        Editor.SentMarker = "sent";
        Window.FileName = "EARLIER";
        GotoXY(7, 2);
        Keys.Type("notes.txt");
        if (key == 0)
            Keys.Extended(FunctionScan(2));
        else
            Keys.Key(key);
        ImportFile(Window);
        EXPECT_EQ(Held(), (Lines{"kept"}));
        // Had the name been taken, LoadFile would have replaced FileName and cleared the marker
        // for the missing file, so both unchanged show that no load was tried.
        EXPECT_EQ(Window.FileName, "EARLIER");
        EXPECT_EQ(Editor.SentMarker, "sent");
        EXPECT_EQ(RowAttrs(19, 9, 70), Attrs(62, FieldAttr));
        EXPECT_EQ(RowChars(3, 11, 28), " Quillomat Editor ");
        EXPECT_EQ(WhereX(), 7);
        EXPECT_EQ(WhereY(), 2);
    }
}

TEST_F(ImportTest, AnEmptyNameLoadsNothing) {
    Load({"kept"});
    Window.FileName = "EARLIER";
    Keys.Key(13);
    ImportFile(Window);
    EXPECT_EQ(Held(), (Lines{"kept"}));
    EXPECT_EQ(Window.FileName, "EARLIER");
}

TEST_F(ImportTest, TheNextSendWritesTheImportedTextToTheNodeWithoutReadingConfigRaAgain) {
    LoadBytes("Hello there,\r\nthe board goes down at ten.\r\n");
    // Removed after the load, which would halt without it. The send must then rely on the path the
    // load left in FileName.
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    SendMessage(Window);
    const std::string sent = Bbs.Read("msg/NODE3.RA");
    EXPECT_EQ(sent, NodeMessageBytes(*List));
    EXPECT_NE(sent.find("\r\nHello there,\r\nthe board goes down at ten.\r\n"), std::string::npos);
    EXPECT_EQ(Files.Read("notes.txt"), "Hello there,\r\nthe board goes down at ten.\r\n");
}

TEST_F(ImportTest, AfterAFailedImportTheSendStillGoesToTheNode) {
    Load({"typed by hand"});
    Keys.Key(' ');
    Window.FileName = Text(Files.File("MISSING.TXT"));
    // A failed load still leaves the message path in FileName, and that is what lets the send work
    // once CONFIG.RA is gone.
    LoadFile(Window);
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    SendMessage(Window);
    EXPECT_NE(Bbs.Read("msg/NODE3.RA").find("\r\ntyped by hand\r\n"), std::string::npos);
}

}  // namespace

}  // namespace quill
