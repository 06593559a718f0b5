/*
 * Turns a store problem into its words and its remedy, and works out the largest message file the
 * store keeps. Both text lookups go through one table, so the two texts for a problem come from
 * the same row. The size is built from the stored line bounds on the first call and reused after
 * that.
 */
#include "bbs/store_types.h"

#include <iterator>
#include <string_view>

#include "bbs/node_message.h"

namespace quill {

namespace {

struct ProblemText {
    StoreProblem Of;
    const char* Words;
    const char* Fix;
};
constexpr ProblemText ProblemTexts[] = {
    {StoreProblem::None, "is in order", ""},
    {StoreProblem::Locked, "is locked by another program",
     "wait a moment; if it lasts, end the program that holds it (fuser names it)"},
    {StoreProblem::ReadOnly, "cannot be written", "give this user write permission on the database and its directory"},
    {StoreProblem::Full, "is full: its disk has no room left", "make room on the disk of the state directory"},
    {StoreProblem::Damaged, "is damaged",
     "keep a copy, then recover what it holds into a new one with sqlite3's .recover, or move it aside"},
    {StoreProblem::TooNew, "was made by a newer version of Quillomatic",
     "run that version, or move the database aside to begin a new one"},
    {StoreProblem::CannotOpen, "cannot be opened",
     "check that the state directory exists, is a directory, and that this user may enter it"},
    {StoreProblem::LogUnreadable, "cannot be made: the history log to import cannot be read",
     "make sent.jsonl readable by this user, or move it aside"},
    {StoreProblem::Failed, "failed", "check it with: sqlite3 board.db 'PRAGMA integrity_check'"},
};

const ProblemText& TextOf(StoreProblem problem) {
    for (const ProblemText& text : ProblemTexts)
        if (text.Of == problem) return text;
    // A value without a row gets the last one, so Failed has to stay at the end of the table.
    return ProblemTexts[std::size(ProblemTexts) - 1];
}

}  // namespace

const char* StoreProblemWords(StoreProblem problem) { return TextOf(problem).Words; }
const char* StoreProblemFix(StoreProblem problem) { return TextOf(problem).Fix; }

// RecordOne compares with <=, so a file of exactly this size is kept, while a larger one leaves
// its message recorded without bytes.
std::size_t StoredBytesMost() {
    static const std::size_t most = [] {
        const std::string line(StoredLineChars, 'x');
        // Every view points at the one string above, which has to outlive the call below.
        const std::vector<std::string_view> lines(StoredLines, line);
        return NodeMessageBytes(lines).size();
    }();
    return most;
}

}  // namespace quill
