#include "app/history_command.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/text_table.h"
#include "bbs/history.h"
#include "runtime/code_page.h"

namespace quill {

namespace {

constexpr TextColumn Columns[] = {{"TIME"}, {"NODE", true}, {"CALLER"}, {"MESSAGE"}, {"STATE"}};

// The texts are UTF-8 in the log; the table's cells are in the BBS's code
// page, as the screen shows them. A log written by hand or damaged may
// hold controls, which the code page would show as its pictures.
std::string Cell(const std::string& utf8) { return Utf8ToCp437(Utf8WithoutControls(utf8)); }

// Every text of a document with its controls as '?': JSON escapes C0, but
// leaves DEL and C1 as they are, and a reader such as jq -r writes them
// all out.
void ControlsAsQuestionMarks(nlohmann::ordered_json& json) {
    if (json.is_string())
        json = Utf8WithoutControls(json.get_ref<const std::string&>());
    else if (json.is_structured())
        for (nlohmann::ordered_json& item : json) ControlsAsQuestionMarks(item);
}

std::string HistoryText(const HistoryRead& history) {
    std::vector<TextRow> rows;
    const std::int64_t now = std::time(nullptr);
    for (const SentMessage& message : history.Messages) {
        const SentEntry& sent = message.Sent;
        rows.push_back({{sent.Time, std::to_string(sent.Node), Cell(sent.Caller.value_or("")),
                         Cell(sent.Lines.empty() ? std::string() : sent.Lines.front()), Cell(MessageState(message, now))},
                        {}});
    }
    return TextTable(Columns, rows);
}

std::string HistoryJson(const HistoryRead& history) {
    std::string lines;
    for (const SentMessage& message : history.Messages) {
        nlohmann::ordered_json json = nlohmann::ordered_json::parse(MessageJson(message), nullptr, false);
        ControlsAsQuestionMarks(json);
        lines += json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
    return lines;
}

}  // namespace

int HistoryFromShell(const CommandLine& line) {
    const HistoryLog log = FindHistoryLog();
    if (log.Off()) {
        ReportProblem("no history is kept: QUILLO_LOG is set and empty");
        return ExitStatus::BbsFile;
    }
    const HistoryRead history = ReadHistory(log);
    if (history.Problem != FileProblem::None) {
        ReportProblem("cannot read " + log.Path + ": " + ProblemWords(history.Problem));
        return ExitStatus::BbsFile;
    }
    if (history.Damaged > 0) ReportProblem(DamagedNotice(log.Path, history.Damaged));
    return PrintOut(line.Json ? HistoryJson(history) : HistoryText(history)) ? ExitStatus::Success : ExitStatus::BbsFile;
}

}  // namespace quill
