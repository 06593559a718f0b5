// The editor's computations on their own, on the in-memory console the
// tests use: Alt-G on a full list, a wrap cascading through it, and the
// import reading and splitting a file. Each iteration starts from the same
// text; setting it up is not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbs/config.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "editor/edit_window.h"
#include "editor/editor_run.h"
#include "editor/import.h"
#include "editor/wrap.h"
#include "editor/lines/line_list.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// The console on the in-memory backend and the edit window as the editor
// run opens it, for node 3.
class Editor {
public:
    Editor() {
        RunExitRoutines();
        SetCommandLine(std::vector<std::string>{});
        StartConsole(Keys);
        InitScreenServices();
        State = EditorStartup();
        List = NewLineList(EditorListCapacity);
        Window = NewEditWindow(EditorFrameLeft, EditorFrameTop, EditorFrameRight, EditorFrameBottom, EditorTitle, *List,
                               State);
        Keys.Type("3\r");
        OpenWindow(*Window);
    }
    ~Editor() {
        DisposeEditWindow(Window);
        DisposeLineList(List);
        RunExitRoutines();
        StopConsole();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The text, and the cursor at its start.
    void Load(const std::vector<std::string>& lines) {
        ClearLines(*List);
        for (std::size_t i = 0; i < lines.size(); ++i) SetLine(*List, static_cast<int>(i) + 1, Text(lines[i]));
        Window->TopLine = Window->CurLine = 1;
        Window->ScreenRow = Window->CursorCol = 1;
        Window->InsertMode = true;
    }

    MemoryBackend Keys;
    EditorState State;
    LineList* List = nullptr;
    EditWindow* Window = nullptr;
};

// Words of five letters: ten of them and their blanks fill a line of 59.
std::string Words(int count, int first = 0) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        int n = first + i;
        for (int letter = 0; letter < 5; ++letter) text += static_cast<char>('a' + (n * 7 + letter * 3) % 26);
    }
    return text;
}

std::vector<std::string> Lines(int count, int words_a_line) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(Words(words_a_line, i * words_a_line));
    return lines;
}

// Alt-G on one paragraph of short lines, every one of them refilled.
void ReformatWholeText(benchmark::State& state) {
    Editor editor;
    const std::vector<std::string> text = Lines(static_cast<int>(state.range(0)), 6);
    for (auto _ : state) {
        state.PauseTiming();
        editor.Load(text);
        state.ResumeTiming();
        ReformatAll(*editor.Window);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ReformatWholeText)->Arg(175)->Arg(350)->Arg(700)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// A character typed at the start of a text of full lines: the last word of
// every line is pushed down to the next, into a new last line.
void WrapCascade(benchmark::State& state) {
    Editor editor;
    std::vector<std::string> text = Lines(static_cast<int>(state.range(0)), 10);
    text.front() = "x" + text.front();
    for (auto _ : state) {
        state.PauseTiming();
        editor.Load(text);
        editor.Window->CursorCol = 2;
        state.ResumeTiming();
        if (!WordWrap(*editor.Window)) state.SkipWithError("the wrap did not fit");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WrapCascade)->Arg(175)->Arg(350)->Arg(EditorListCapacity - 1)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// A BBS whose CONFIG.RA names a message folder, and the file to import.
struct ImportFiles {
    explicit ImportFiles(const std::string& bytes) {
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", EncodeConfigRecord(Bbs.File("msg")));
        setenv("RA", Bbs.Path.c_str(), 1);
        std::ofstream(Bbs.File("notes.txt"), std::ios::binary) << bytes;
    }
    ~ImportFiles() { unsetenv("RA"); }
    TempDir Bbs;
};

std::string FileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The file read into the list; a key for the notice of a file longer than
// the list.
void Import(benchmark::State& state, const std::string& bytes, bool longer_than_list) {
    ImportFiles files(bytes);
    Editor editor;
    const Text path(files.Bbs.File("notes.txt"));
    for (auto _ : state) {
        editor.Window->FileName = path;
        if (longer_than_list) editor.Keys.Key(' ');
        LoadFile(*editor.Window);
        if (!editor.Keys.ScriptDone()) state.SkipWithError("the notice did not come as expected");
    }
}

void ImportShortLines(benchmark::State& state) { Import(state, FileOf(Lines(EditorListCapacity, 8)), false); }
BENCHMARK(ImportShortLines)->Unit(benchmark::kMicrosecond);

// Lines of 250 characters, each split into five.
void ImportLongLines(benchmark::State& state) { Import(state, FileOf(Lines(120, 42)), false); }
BENCHMARK(ImportLongLines)->Unit(benchmark::kMicrosecond);

// 100 MB: only what fills the list is read.
void ImportHundredMegabytes(benchmark::State& state) {
    const std::string line = Words(10) + "\r\n";
    std::string bytes;
    bytes.reserve(100u << 20);
    while (bytes.size() + line.size() <= (100u << 20)) bytes += line;
    Import(state, bytes, true);
}
BENCHMARK(ImportHundredMegabytes)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quill

BENCHMARK_MAIN();
