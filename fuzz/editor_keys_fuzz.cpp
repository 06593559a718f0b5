// Any key sequence into the whole message editor on the in-memory console,
// editor run after editor run as the node browser starts them: the node
// prompt (or nodes picked before), the command loop with every command,
// the import (F9, and a file named on the command line), the send (F10).
// After every key nothing is drawn outside the frame and the key help and
// the cursor stands inside the frame; once the window is open, also the
// window's row and line numbers agree, no stored line is wider than the
// window's text, the cursor's line is a slot of the list, and the memory
// budget holds exactly what the list and the saved screens take. After
// every run the screen under the editor is back as it was and the budget
// back where it started.
//
// Input: byte 0 picks the memory budget, byte 1 a file given on the
// command line and the nodes picked before the run; every byte after is a
// key. A byte below E0h is the key of that character (Enter, Esc,
// Backspace, Tab and the Ctrl keys among them); E0h and up pick an
// extended key or a key sequence of the table below.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/keys.h"
#include "editor/edit_window.h"
#include "editor/editor_run.h"
#include "editor/key_help.h"
#include "fuzz_support.h"
#include "editor/lines/line_list.h"
#include "draw/draw.h"
#include "monitor/main_screen.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "runtime/memory.h"
#include "draw/display.h"

namespace quill {

namespace {

constexpr int Capacity = EditorListCapacity;
constexpr CellArea Frame{EditorFrameLeft, EditorFrameTop, EditorFrameRight, EditorFrameBottom};
constexpr CellArea KeyHelp{EditorFrameLeft, EditorFrameBottom + 1, EditorFrameRight, EditorFrameBottom + 1};

std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Words, paragraphs, a line that begins with blanks, a blank line.
std::string ShortTextBytes() {
    return "Dear caller,\r\n\r\nthe board goes down at midnight for an hour\r\n"
           "while the new drive goes in.\r\n   Thanks for calling!\r\n";
}

// Lines at and past the width, a word longer than a line, a line past 255
// characters, lone CR and LF ends, blanks at a cut, and text after 1Ah.
std::string LongLinesBytes() {
    return std::string(59, 'a') + "\r\n" + std::string(60, 'b') + "\r\n" + Repeated("word ", 60) + "\r\n" +
           std::string(100, 'c') + " tail\r" + Repeated("x", 300) + "\n" + std::string(50, 'd') +
           std::string(20, ' ') + "\r\nend\x1Anever read\r\n";
}

std::string OverCapacityBytes() { return Repeated("line\r\n", Capacity + 20); }

// Files for F9 and the command line, in the BBS directory; the last is
// never written.
enum TextFile : std::uint8_t { ShortText, LongLines, OverCapacity, Missing, TextFileCount };
struct ImportText {
    const char* Name;
    std::string (*Bytes)();
};
const ImportText ImportTexts[TextFileCount] = {
    {"SHORT.TXT", ShortTextBytes}, {"LONG.TXT", LongLinesBytes}, {"BIG.TXT", OverCapacityBytes}, {"NONE.TXT", nullptr}};

// What a byte from E0h up stands for.
struct TableKey {
    enum Kind : std::uint8_t { Extended, Import, Pause } What;
    std::uint8_t Scan = 0;  // Extended
    TextFile File = ShortText;  // Import: F9, the file's name, Enter
};

constexpr std::uint8_t FirstTableByte = 0xE0;
constexpr TableKey Ext(std::uint8_t scan) { return {TableKey::Extended, scan}; }
constexpr TableKey Imp(TextFile file) { return {TableKey::Import, 0, file}; }
constexpr std::array<TableKey, 32> KeyTable = {{
    Ext(Scan::Up),        Ext(Scan::Down),      Ext(Scan::Left),     Ext(Scan::Right),
    Ext(Scan::Home),      Ext(Scan::End),       Ext(Scan::PgUp),     Ext(Scan::PgDn),
    Ext(Scan::Ins),       Ext(Scan::Del),       Ext(Scan::CtrlLeft), Ext(Scan::CtrlRight),
    Ext(Scan::CtrlHome),  Ext(Scan::AltB),      Ext(Scan::AltJ),     Ext(Scan::AltG),
    Ext(Scan::AltC),      Ext(Scan::AltR),      Ext(Scan::F9),       Ext(Scan::F10),
    Ext(Scan::F1),        Ext(Scan::ShiftTab),  Ext(Scan::CtrlTwo),  Ext(Scan::CtrlEnd),
    Ext(Scan::CtrlPgUp),  Ext(Scan::AltDel),    Imp(ShortText),      Imp(LongLines),
    Imp(OverCapacity),    Imp(Missing),         {TableKey::Pause},   {TableKey::Pause},
}};

// Byte 0: most inputs have memory to spare; the rest run short of it
// before the window's screen, before the first line, or a few lines in.
constexpr std::array<std::optional<std::int64_t>, 8> Budgets = {
    std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, ScreenBytes + 1, 2 * ScreenBytes + 10,
    2 * ScreenBytes + 1500,
};

// Byte 1, bits 3 and 4: the node prompt asks, or the nodes were picked in
// the browser before the run (one, or several for one message to each).
const std::vector<int> PickedNodes[] = {{}, {}, {3}, {3, 5, 250}};

struct Fixture {
    Fixture() {
        for (const ImportText& text : ImportTexts) {
            if (text.Bytes != nullptr) Bbs.Write(text.Name, text.Bytes());
            // The import prompt's field holds 48 characters.
            const std::string path = Bbs.File(text.Name);
            FUZZ_CHECK(path.size() <= 48, "the temporary directory's path is too long for the import prompt: " + path +
                                             " (set TMPDIR to a shorter one)");
            Paths.push_back(path);
        }
    }
    FuzzBbs Bbs;
    std::vector<std::string> Paths;
};

// short_of_memory: the budget may refuse a line copy. A refused copy
// leaves its slot empty and counted, and the next store into that slot
// counts it again, so Count can then pass the capacity.
void CheckWindow(const EditWindow& w, bool short_of_memory) {
    const auto numbers = [&w] {
        return "TopLine " + std::to_string(w.TopLine) + " CurLine " + std::to_string(w.CurLine) + " ScreenRow " +
               std::to_string(w.ScreenRow) + " CursorCol " + std::to_string(w.CursorCol) + " Count " +
               std::to_string(w.Lines->Count);
    };
    FUZZ_CHECK(w.TopLine >= 1, numbers());
    FUZZ_CHECK(w.ScreenRow >= 1 && w.ScreenRow <= w.Rows, numbers());
    FUZZ_CHECK(w.ScreenRow == w.CurLine - w.TopLine + 1, numbers());
    FUZZ_CHECK(w.CurLine >= 1 && w.CurLine <= w.Lines->Capacity, numbers());
    // Just past a blank typed past the field's end is as far as it goes.
    FUZZ_CHECK(w.CursorCol >= 1 && w.CursorCol <= w.Cols + 2, numbers());
    FUZZ_CHECK(w.Lines->Count >= 0, numbers());
    if (!short_of_memory) FUZZ_CHECK(w.Lines->Count <= w.Lines->Capacity, numbers());
    FUZZ_CHECK(w.Editor->NodeNumberText.size() <= 3, "node number " + Escaped(w.Editor->NodeNumberText.view()));
}

// Every stored line fits the window's text width (the field editor would
// drop what stands past it the next time the line is edited; 255, the
// most a text holds, is far above). Gives the bytes the open window's run
// takes from the budget: the copy of the screen under the editor, the
// window's own copy, the lines. The slots are read straight, not through
// the list's functions: this runs after every key.
std::int64_t CheckLinesAndCountBytes(const EditWindow& window) {
    std::int64_t bytes = ScreenBytes;
    if (window.WindowScreen.Copy) bytes += ScreenBytes;
    const LineList& list = *window.Lines;
    for (int slot = 1; slot <= list.Capacity; ++slot) {
        const auto& copy = list.Slots[static_cast<std::size_t>(slot - 1)];
        if (!copy) continue;
        FUZZ_CHECK(copy[0] <= window.Cols, "line " + std::to_string(slot) + " holds " + std::to_string(copy[0]) +
                                               " characters: \"" + Escaped(GetLine(list, slot).view()) + "\"");
        bytes += copy[0] + 1;
    }
    return bytes;
}

// The console's cursor stands inside the frame, where the next write goes.
void CheckCursor() {
    const WindowRect window = GetWindow();
    const int column = window.Left + WhereX() - 1, row = window.Top + WhereY() - 1;
    FUZZ_CHECK(Frame.Holds(column, row), "the cursor stands at " + CellName(column, row));
}

// The Esc keys that end every input: the longest way out takes five (F1's
// window over the node prompt, the prompt, the notice of a file on the
// command line cut short, the discard question and its answer); the rest
// are to spare, so that only an editor that never lets go is a finding.
constexpr int LeavingEscs = 8;

struct KeyCount {
    int Scripted = 0;  // the keys the input gives, without the ending
    int Taken = 0;
};

void ScriptKeys(MemoryBackend& keys, const std::uint8_t* data, std::size_t size, const Fixture& fixture,
                KeyCount& count) {
    auto press = [&](PcKey key) {
        if (key.Char == 0)
            keys.Extended(key.Scan);
        else
            keys.Key(key.Char);
        ++count.Scripted;
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < FirstTableByte) {
            press({data[i], 0});
            continue;
        }
        const TableKey& entry = KeyTable[data[i] - FirstTableByte];
        switch (entry.What) {
        case TableKey::Extended: press({0, entry.Scan}); break;
        case TableKey::Import:
            press({0, Scan::F9});
            for (char ch : fixture.Paths[entry.File]) press({static_cast<std::uint8_t>(ch), 0});
            press({Keys::Enter, 0});
            break;
        case TableKey::Pause: keys.Pause(); break;
        }
    }
    // Typed apart from the keys before, which a key refused at the end of
    // the text would drop as the rest of its paste.
    keys.Pause();
    for (int i = 0; i < LeavingEscs; ++i) keys.Key(Keys::Esc);
}

// One editor run as the node browser starts it; the screen under it must
// come back whole, and every byte it took from the budget.
void RunEditorOnce(EditorState& editor, const std::vector<int>& nodes, const std::int64_t free_at_start) {
    const ScreenBuffer under = Screen();
    RunEditor(editor, nodes);
    if (Screen() != under) {
        const ScreenBuffer now = Screen();
        FUZZ_CHECK(false, "the screen under the editor came back changed, at " + *ChangedOutside(under, now, {}));
    }
    FUZZ_CHECK(FreeMemory() == free_at_start,
               "after the run the memory budget is " + std::to_string(free_at_start - FreeMemory()) + " bytes short");
}

}  // namespace

}  // namespace quill

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quill;
    static const Fixture fixture;
    const std::uint8_t budget_byte = size > 0 ? data[0] : 0;
    const std::uint8_t file_byte = size > 1 ? data[1] : std::uint8_t{TextFileCount};
    const std::size_t keys_at = std::min<std::size_t>(size, 2);
    FuzzConsole console;
    std::optional<FreeMemoryScope> budget;
    const std::optional<std::int64_t> budget_bytes = Budgets[budget_byte % Budgets.size()];
    if (budget_bytes) budget.emplace(*budget_bytes);
    // Byte 1, bits 0 to 2: half the inputs start with a file, half without.
    if (file_byte % 8 < TextFileCount) SetCommandLine(std::vector<std::string>{fixture.Paths[file_byte % 8]});

    const std::vector<int>& nodes = PickedNodes[(file_byte >> 3) % std::size(PickedNodes)];

    DrawMainScreen();
    HideCursor();
    EditorState editor = EditorStartup();
    KeyCount count;
    ScriptKeys(console.Keys, data + keys_at, size - keys_at, fixture, count);

    const std::int64_t free_at_start = FreeMemory();
    ScreenBuffer under = Screen();
    // F1's window stands over the screen until the key after F1 closes it.
    const KeyHelpArea help = KeyHelpWindowArea();
    const CellArea help_window{help.Left, help.Top, help.Right, help.Bottom};
    bool after_f1 = false;
    console.Keys.OnKey = [&](PcKey key) {
        ++count.Taken;
        CheckCursor();
        const bool help_may_show = after_f1 && editor.Open != nullptr;
        after_f1 = key == PcKey{0, Scan::F1};
        if (auto changed = ChangedOutside(under, Screen(), {Frame, KeyHelp, help_may_show ? help_window : Frame}))
            FUZZ_CHECK(false, "the editor drew outside its frame, at " + *changed);
        if (editor.Open == nullptr) return;  // the node prompt
        CheckWindow(*editor.Open, budget_bytes.has_value());
        const std::int64_t held = CheckLinesAndCountBytes(*editor.Open);
        // F1's window holds a copy of the screen under it while it shows.
        const std::int64_t taken = free_at_start - FreeMemory();
        FUZZ_CHECK(taken == held || (help_may_show && taken == held + ScreenBytes),
                   "the budget lacks " + std::to_string(free_at_start - FreeMemory()) +
                       " bytes, the list and the saved screens hold " + std::to_string(held));
    };
    try {
        // Run after run while keys are left; a run that takes none could
        // not start for want of memory.
        for (int taken = -1; count.Taken < count.Scripted && count.Taken > taken;) {
            taken = count.Taken;
            under = Screen();
            RunEditorOnce(editor, nodes, free_at_start);
        }
    } catch (const ScriptEnded&) {
        FUZZ_CHECK(false, "the editor still waits for a key after " + std::to_string(LeavingEscs) + " Esc");
    } catch (const RunHalted& halted) {
        FUZZ_CHECK(false, "the run halted with exit code " + std::to_string(halted.Code));
    }
    return 0;
}
