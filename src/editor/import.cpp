#include "editor/import.h"

#include <string>
#include <string_view>
#include <vector>

#include "bbs/dos_path.h"
#include "bbs/file_problem.h"
#include "bbs/node_message.h"
#include "bbs/message_text.h"
#include "console/console.h"
#include "editor/send_message.h"
#include "editor/window_view.h"
#include "editor/field/field_editor.h"
#include "runtime/code_page.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/key_window.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

constexpr std::string_view Prompt = "Filename: ";
constexpr int PromptWidth = static_cast<int>(Prompt.size());
constexpr std::uint8_t NameColumn = PromptWidth + 1;

// Tells the sysop something on the frame line and waits for a key.
void Notice(EditWindow& window, const Text& notice) {
    ShowFrameNotice(window, notice);
    WaitAnyKey();
    // Read: it would otherwise stay under the next status line.
    DrawActiveFrame(window);
}

}  // namespace

void EndRunOnConfig(const ConfigRead& read) {
    // A read that worked, of a text that is no path, has no DOS code.
    if (read.Opened && read.DosCode != DosError::None) HaltOnIoError(read.DosCode, read.Config.Path);
    const BbsPath& config = read.Config;
    const std::string lead = " Error Reading ";
    std::vector<std::string> report{lead + config.Shown(), " Exiting with Errorlevel 1"};
    // Nothing could be tried: the drive has no mapping, say; or what was
    // read is no path.
    if (config.Path.empty())
        report.push_back(PathProblemText(config));
    else if (read.Opened)
        report.push_back(std::string(ConfigFileName) + " " + ProblemWords(read.Problem));
    // At the cursor, in the window and attribute in force; the path's
    // bytes as glyphs, never as controls.
    WriteText(lead);
    WriteGlyphs(config.Shown());
    WriteLine();
    for (std::size_t line = 1; line < report.size(); ++line) WriteLine(report[line]);
    Halt(1, report);
}

ImportResult ReadMessageText(TextInFile& file, LineList& lines, int cols) {
    ClearLines(lines);
    const MessageText text = ReadMessageText(file, cols, lines.Capacity);
    for (std::size_t i = 0; i < text.Lines.size(); ++i) SetLine(lines, static_cast<int>(i + 1), text.Lines[i]);
    return {text.Whole, text.Error, text.Cut};
}

void ImportFile(EditWindow& window) {
    Text previous = window.FileName;
    window.FileName = AskFileName(window);
    if (window.FileName.empty()) {
        window.FileName = previous;
        return;
    }
    LoadFile(window, OnFailure::Report);
}

std::vector<KeyHelpLine> FileNamePromptKeys() {
    std::vector<KeyHelpLine> lines = {{"Enter", "load the file"}, {"Esc", "back to the text"}};
    const std::vector<KeyHelpLine> field = FieldEditorHelp();
    lines.insert(lines.end(), field.begin(), field.end());
    lines.push_back({"F1", "this help"});
    return lines;
}

Text AskFileName(EditWindow& window) {
    const int x = WhereX(), y = WhereY();
    const int field_row = window.Rows + 1;  // the frame's bottom line
    SetWindow(window.Left + 1, window.Top + 1, window.Right - 1, window.Bottom);
    TextAttr = StatusAttr;
    GotoXY(1, field_row);
    ClearToEol();
    WriteText(Prompt);

    // The name's field ends a column short of the line.
    const int name_width = window.Cols - PromptWidth - 1;
    Text name;
    bool insert_mode = false;
    std::uint8_t cursor = NameColumn;
    KeyCode key = 0;
    // F1 shows the prompt's keys, and the name is edited on where it was.
    do {
        if (key == Keys::F1) ShowKeyWindow(" File Name Keys ", KeyLinesOf(FileNamePromptKeys()));
        key = EditField(name, StatusAttr, insert_mode, cursor, NameColumn, static_cast<std::uint8_t>(field_row),
                        static_cast<std::uint8_t>(name_width), true, NoIdle);
    } while (key == Keys::F1);
    // Typed in CP437; on the disk, names are in the locale's charset, the
    // terminal's own (é is 82h in the field, C3 A9 in a UTF-8 name).
    Text answer = key == Keys::Enter ? Text(Cp437ToTerminal(UpperCase(name).view())) : Text();

    SetInsideWindow(window);
    TextAttr = WindowAttr;
    GotoXY(x, y);
    DrawActiveFrame(window);
    return answer;
}

void LoadFile(EditWindow& window, OnFailure on_config_failure) {
    const ConfigRead config = ReadConfigRecord();
    if (!config.Ok() && on_config_failure == OnFailure::EndRun) EndRunOnConfig(config);
    // Without a node message path the next F10 reads CONFIG.RA again.
    const Text node_message_path = NodeMessageTargetIn(config, window.Editor->NodeNumberText).Path;
    TextInFile file;
    const std::string name = FindFileAnyCase(window.FileName.str());
    const int code = OpenTextIn(file, name);
    window.FileName = node_message_path;

    if (code != DosError::None) {
        // A FIFO, a directory or a device is there, but is no file to load.
        const bool irregular = ProblemOfDosCode(code, name) == FileProblem::NotRegular;
        Notice(window, irregular ? "Not a regular file - press a key" : "File not found - press a key");
        window.Editor->SentMarker = Text();
        return;
    }

    // Between blocks of the file: a Ctrl-Break pressed meanwhile ends the
    // run there, as at every console call; a key typed stays queued.
    file.KeepReading = [] {
        KeyPressed();
        return true;
    };
    window.TopLine = window.CurLine = 1;
    window.ScreenRow = window.StartCol = 1;
    window.CursorCol = window.StartCol;
    const ImportResult result = ReadMessageText(file, *window.Lines, window.Cols);
    CloseTextIn(file);
    RedrawText(window);

    if (!result.Whole)
        Notice(window, Text("Only the first ") + Text(std::to_string(window.Lines->Capacity)) +
                           " lines loaded - press a key");
    else if (result.Error != DosError::None)
        Notice(window, Text("Read error: the rest of the file not loaded - press a key"));
    else if (result.Cut)
        Notice(window, Text("Lines too long: only the start loaded - press a key"));
}

}  // namespace quill
