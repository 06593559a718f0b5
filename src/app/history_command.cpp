#include "app/history_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/text_table.h"
#include "bbs/board_store.h"
#include "bbs/history.h"
#include "runtime/code_page.h"
#include "runtime/paths.h"
#include "runtime/state_place.h"

namespace quill {

namespace {

constexpr TextColumn Columns[] = {{"TIME"}, {"NODE", true}, {"CALLER"}, {"MESSAGE"}, {"STATE"}};
// A table of so many rows at most is held whole, its widths taken as it is
// made; a longer one is read twice, for its widths and then for its rows.
constexpr std::size_t HeldRows = 10'000;

// The texts are UTF-8 in the history; the table's cells are in the BBS's
// code page, as the screen shows them. A log of before written by hand or
// damaged may have brought controls, which the code page would show as
// its pictures.
std::string Cell(const std::string& utf8) { return Utf8ToCp437(Utf8WithoutControls(utf8)); }

TextRow RowOf(const SentMessage& message, std::int64_t now) {
    const SentEntry& sent = message.Sent;
    return {{sent.Time, std::to_string(sent.Node), Cell(sent.Caller.value_or("")),
             Cell(sent.Lines.empty() ? std::string() : sent.Lines.front()), Cell(MessageState(message, now))},
            {}};
}

// Standard output a block at a time, so that a long history is never
// held whole; what cannot be written is told once, at the end.
class Output {
public:
    void Add(const std::string& text) {
        block_ += text;
        if (block_.size() >= BlockBytes) Write();
    }
    bool Finish() {
        Write();
        if (error_ == 0 && std::fflush(stdout) != 0) error_ = errno;
        if (error_ == 0) return true;
        ReportProblem(std::string("cannot write to standard output: ") + std::strerror(error_));
        return false;
    }

private:
    static constexpr std::size_t BlockBytes = 64 << 10;
    void Write() {
        if (error_ == 0 && std::fwrite(block_.data(), 1, block_.size(), stdout) != block_.size()) error_ = errno;
        block_.clear();
    }
    std::string block_;
    int error_ = 0;
};

// The store's problem, its fix after it.
std::string Trouble(const BoardStore& history, StoreProblem problem) {
    return history.Path() + " " + StoreProblemWords(problem) + ": " + StoreProblemFix(problem);
}

}  // namespace

int HistoryFromShell(const CommandLine& line) {
    const std::optional<StoreOptions> place = HistoryStoreOptions();
    if (!place) {
        ReportProblem(StateDirectory().empty() ? "no place for the history: set QUILLO_STATE, HOME or XDG_STATE_HOME"
                                               : "no history is kept: QUILLO_LOG is set and empty");
        return ExitStatus::BbsFile;
    }
    BoardStore history(*place);
    if (StoreProblem problem = history.Open(); problem != StoreProblem::None) {
        ReportProblem(Trouble(history, problem));
        return ExitStatus::BbsFile;
    }
    if (history.Imported()) ReportProblem(ImportNotice(*history.Imported()));
    const std::size_t count = line.HistoryCount.value_or(SIZE_MAX);
    const std::int64_t now = std::time(nullptr);
    Output out;
    StoreProblem problem = StoreProblem::None;
    if (line.Json) {
        problem = history.EachNewest(count, [&out](const SentMessage& message) {
            // A reader such as jq -r writes out what JSON leaves raw.
            out.Add(MessageJson(message, JsonControls::AsQuestionMarks));
        });
    } else if (count <= HeldRows) {
        std::vector<TextRow> rows;
        problem = history.EachNewest(count, [&](const SentMessage& message) { rows.push_back(RowOf(message, now)); });
        out.Add(TextTable(Columns, rows));
    } else {
        // The widths from every row first, then the rows: a long history
        // is never held whole.
        TextTableWidths widths(Columns);
        problem = history.EachNewest(count, [&](const SentMessage& message) { widths.Measure(RowOf(message, now)); });
        if (problem == StoreProblem::None) {
            out.Add(widths.Heading());
            problem = history.EachNewest(count, [&](const SentMessage& message) { out.Add(widths.Line(RowOf(message, now))); });
        }
    }
    if (problem != StoreProblem::None) {
        ReportProblem(Trouble(history, problem));
        return ExitStatus::BbsFile;
    }
    return out.Finish() ? ExitStatus::Success : ExitStatus::BbsFile;
}

}  // namespace quill
