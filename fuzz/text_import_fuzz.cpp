// Any bytes as a text file: through the line reader, then imported into
// the editor's window on a 700-line list. The reader follows the DOS text
// rules and keeps no line over 255 characters; the import keeps every
// character that is not a blank at a cut (in CP437: a UTF-8 file is
// converted), no line wider than the window, nothing past the list's
// capacity, shows the lines it stored and gives back every byte of memory
// it took.
//
// Input: the file's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_window.h"
#include "editor/editor_run.h"
#include "editor/import.h"
#include "fuzz_support.h"
#include "editor/lines/line_list.h"
#include "runtime/code_page.h"
#include "runtime/files.h"
#include "runtime/memory.h"

namespace quill {

namespace {

constexpr int Capacity = EditorListCapacity;
constexpr CellArea Frame{EditorFrameLeft, EditorFrameTop, EditorFrameRight, EditorFrameBottom};

constexpr std::uint8_t CR = 0x0D, LF = 0x0A, EndOfFile = 0x1A;

// The lines the reader must give, by its documented rules: CR LF, a lone
// CR and a lone LF each end a line, 1Ah ends the file, a line keeps its
// first 255 characters, a last line without an end counts, and nothing
// follows a last line end.
std::vector<std::string> ExpectedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // a line has begun and not ended
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == EndOfFile) break;
        if (byte == CR || byte == LF) {
            lines.push_back(line);
            line.clear();
            open = false;
            if (byte == CR && i + 1 < bytes.size() && static_cast<std::uint8_t>(bytes[i + 1]) == LF) ++i;
            continue;
        }
        open = true;
        if (line.size() < Text::MaxLength) line.push_back(static_cast<char>(byte));
    }
    if (open) lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
    TextInFile file;
    FUZZ_CHECK(OpenTextIn(file, path) == DosError::None, "cannot open " + path);
    std::vector<std::string> lines;
    std::string line;
    bool cut = false;
    while (ReadRawLine(file, line, Text::MaxLength, cut)) lines.push_back(line);
    FUZZ_CHECK(file.Error == DosError::None, "read error " + std::to_string(file.Error));
    CloseTextIn(file);
    return lines;
}

void CheckReader(std::string_view bytes, const std::vector<std::string>& got) {
    const std::vector<std::string> want = ExpectedLines(bytes);
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
        FUZZ_CHECK(got[i] == want[i], "line " + std::to_string(i + 1) + " reads \"" + Escaped(got[i]) +
                                          "\", the rules give \"" + Escaped(want[i]) + "\"");
    FUZZ_CHECK(got.size() == want.size(),
               std::to_string(got.size()) + " lines read, the rules give " + std::to_string(want.size()));
}

// The characters of the lines that are not blanks, in order: what a cut
// at the window's width may never lose or reorder.
std::string NonBlanks(const std::vector<std::string>& lines) {
    std::string chars;
    for (const std::string& line : lines)
        for (char ch : line)
            if (ch != ' ') chars.push_back(ch);
    return chars;
}

// What the import must store before it cuts lines to the window, where the
// file leaves no doubt: a file that is UTF-8 throughout (as far as the list
// reads it) with a character beyond ASCII arrives in CP437 line by line,
// any other byte for byte. A line of 255 bytes or more that is not plain
// ASCII may have the bytes that decide cut off: then none is given.
std::optional<std::vector<std::string>> Imported(const std::vector<std::string>& read) {
    bool ascii = true, long_line = false;
    for (const std::string& line : read) {
        for (char ch : line) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
        long_line = long_line || line.size() >= Text::MaxLength;
    }
    if (ascii) return read;
    if (long_line) return std::nullopt;
    Utf8Check check;
    for (std::size_t i = 0; i < read.size() && i <= static_cast<std::size_t>(Capacity); ++i) check.Add(read[i] + '\n');
    if (!check.IsUtf8()) return read;
    std::vector<std::string> lines;
    for (const std::string& line : read) lines.push_back(Text(Utf8ToCp437(line)).str());
    return lines;
}

std::vector<std::string> Stored(const LineList& list) {
    std::vector<std::string> lines;
    for (int slot = 1; slot <= list.Count; ++slot) lines.push_back(GetLine(list, slot).str());
    return lines;
}

void CheckImport(const EditWindow& window, const std::optional<std::vector<std::string>>& imported, bool cut) {
    const LineList& list = *window.Lines;
    FUZZ_CHECK(list.Count >= 0 && list.Count <= Capacity, "Count " + std::to_string(list.Count));
    for (int slot = 1; slot <= list.Capacity; ++slot) {
        FUZZ_CHECK(HasLine(list, slot) == (slot <= list.Count),
                   "slot " + std::to_string(slot) + " and Count " + std::to_string(list.Count) + " disagree");
        const Text line = GetLine(list, slot);
        FUZZ_CHECK(line.size() <= window.Cols,
                   "line " + std::to_string(slot) + " has " + std::to_string(line.size()) + " characters");
    }
    if (cut) FUZZ_CHECK(list.Count == Capacity, "cut short with " + std::to_string(list.Count) + " lines");
    if (imported) {
        const std::vector<std::string> stored = Stored(list);
        const std::string kept = NonBlanks(stored), given = NonBlanks(*imported);
        if (cut)
            FUZZ_CHECK(given.compare(0, kept.size(), kept) == 0, "the lines kept are not the file's beginning");
        else
            FUZZ_CHECK(kept == given, "the lines stored lost or moved characters: \"" + Escaped(kept) + "\" for \"" +
                                          Escaped(given) + "\"");
        bool all_fit = true;
        for (const std::string& line : *imported) all_fit = all_fit && line.size() <= window.Cols;
        if (all_fit && !cut) FUZZ_CHECK(stored == *imported, "lines that fit the window were changed");
    }
    FUZZ_CHECK(window.TopLine == 1 && window.CurLine == 1 && window.ScreenRow == 1 && window.CursorCol == 1,
               "the import leaves the cursor away from the first line and column");
}

// The window's rows show the first lines, each cut at the text width.
void CheckShown(const EditWindow& window, const ScreenBuffer& cells) {
    for (int row = 1; row <= window.Rows; ++row) {
        std::string want = GetLine(*window.Lines, row).str();
        want.resize(static_cast<std::size_t>(window.Cols) + 1, ' ');
        const std::string shown = CellText(cells, window.Left + 1, window.Top + row, window.Cols + 1);
        FUZZ_CHECK(shown == want, "row " + std::to_string(row) + " shows \"" + Escaped(shown) + "\" for \"" +
                                      Escaped(want) + "\"");
    }
}

}  // namespace

}  // namespace quill

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quill;
    static const FuzzBbs bbs;
    static const std::string path = bbs.File("IMPORT.TXT");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bbs.Write("IMPORT.TXT", bytes);

    const std::vector<std::string> read = ReadLines(path);
    CheckReader(bytes, read);

    FuzzConsole console;
    const std::int64_t free_at_start = FreeMemory();
    const ScreenBuffer before = Screen();
    EditorState editor = EditorStartup();
    editor.NodeNumberText = "1";
    LineList* list = NewLineList(Capacity);
    EditWindow* window =
        NewEditWindow(EditorFrameLeft, EditorFrameTop, EditorFrameRight, EditorFrameBottom, EditorTitle, *list, editor);
    SetInsideWindow(*window);
    window->FileName = Text(path);

    // A key is only waited for when the frame line tells something; with
    // none scripted the wait ends the script, the notice on the screen.
    console.Keys.MaxSilentWaits = 0;
    std::string notice;
    try {
        LoadFile(*window);
    } catch (const ScriptEnded&) {
        notice = CellText(Screen(), EditorFrameLeft + 1, EditorFrameBottom, window->Cols);
    }
    const bool cut = notice.rfind("Only the first", 0) == 0;
    FUZZ_CHECK(notice.empty() || cut, "the import said \"" + Escaped(notice) + "\"");

    CheckImport(*window, Imported(read), cut);
    CheckShown(*window, Screen());
    if (auto changed = ChangedOutside(before, Screen(), {Frame}))
        FUZZ_CHECK(false, "the import drew outside the window, at " + *changed);

    DisposeLineList(list);
    DisposeEditWindow(window);
    FUZZ_CHECK(FreeMemory() == free_at_start,
               "the memory budget ends " + std::to_string(free_at_start - FreeMemory()) + " bytes short");
    return 0;
}
