// The benchmark's table: how it holds the figures to their targets, and
// that a short run of the harness fills it, with a number wherever the
// program has the figure. The figures of a run are not judged here:
// timings on a shared machine are noise.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_table.h"

namespace quill {

namespace {

// Checks the printed table from two sides. PrintTable is called directly with made-up figures, and
// its target and verdict cells are compared word for word; the benchmark programs are run through
// a shell, and their output is held only to its shape and to having numbers. Both ways end in the
// same parsing: TableRows cuts the text into rows of trimmed cells, and a test takes a row by its
// label or its position. The labels here are in the order the harness must print them, so a figure
// added to the table needs its label at the same place.
const char* const FigureLabels[] = {
    "bytes per typed character, median",
    "bytes per typed character, mean",
    "bytes per typed character at a typist's pace, mean",
    "bytes per wrapping key, mean",
    "wrapping key: changed cells' bytes and cursor moves, mean",
    "wrapping key: bytes / changed cells' bytes and cursor moves",
    "bytes per N in the browser, mean",
    "N in the browser: bytes / changed cells",
    "N in the browser: bytes / changed cells' bytes and cursor moves",
    "wake-ups while waiting, browser",
    "wake-ups while waiting, editor",
    "processor time while waiting, editor, ms",
    "first screen, bytes",
    "key to echo, median, ms",
    "key to echo, p99, ms",
    "10 KB paste to the settled screen, ms",
    "10 KB paste as plain keys to the settled screen, ms",
    "start-up to the complete first screen, ms",
    "peak memory (VmHWM), MB",
};
// The figures only an editor reached from a node browser has.
const std::string BrowserFigures[] = {"bytes per N in the browser, mean", "N in the browser: bytes / changed cells",
                                      "N in the browser: bytes / changed cells' bytes and cursor moves",
                                      "wake-ups while waiting, browser"};
// What must never be zero for any program: it wrote, it took time, it ran.
const std::string Positive[] = {"bytes per typed character, median", "bytes per wrapping key, mean",
                                "wrapping key: changed cells' bytes and cursor moves, mean",
                                "first screen, bytes", "key to echo, median, ms",
                                "10 KB paste to the settled screen, ms",
                                "10 KB paste as plain keys to the settled screen, ms", "start-up to the complete first screen, ms", "peak memory (VmHWM), MB"};

const std::vector<std::string> Header = {"figure", "Quillomatic", "vim", "nano", "Quillomatic / vim",
                                         "Quillomatic / nano", "target", "met"};
// Positions in Header and in each full row, so the order must follow Header's. Unscoped, so that a
// name can index a row without a cast.
enum Column { Label, Quill, Vim, Nano, RatioVim, RatioNano, Target, Met };

struct Output {
    // Stays -1 when the pipe cannot be opened, and is -1 when the shell did not exit normally, so
    // a test for 0 catches both.
    int Status = -1;
    std::string Text;
};

// The settings stand before the program as shell assignments, as in PATH=/nonexistent '...'
// --quick, and so hold for that one command and not for the test itself. Only the standard output
// is captured: progress on the standard error never gets between the table's rows.
Output RunHarness(const std::string& settings, const char* program = PTY_BENCH) {
    std::string command = settings + " '" + std::string(program) + "' --quick";
    Output out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.Text.append(buffer, n);
    // Closed only after reading to the end: the program could otherwise still be writing to a pipe
    // nobody reads. pclose waits for the shell and gives a wait status, not yet an exit code.
    int status = pclose(pipe);
    out.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    // A cell of blanks only has no first character to cut from; substr would throw on npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "| a | b |" as {"a", "b"}; nothing for a line that is not a table row.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    // The size is tested first, since front and back need a character, and a lone "|" would count
    // as both ends of a row.
    if (line.size() < 2 || line.front() != '|' || line.back() != '|') return cells;
    // Starts behind the leading bar. The line is known to end in a bar, so find always has one to
    // return. In "| a | b |" the bars at 4 and 8 give "a" and "b", and at becomes 9, the line's
    // length, which ends the loop.
    std::size_t at = 1;
    while (at < line.size()) {
        std::size_t end = line.find('|', at);
        cells.push_back(Trim(line.substr(at, end - at)));
        at = end + 1;
    }
    return cells;
}

// Prose and empty lines drop out, but the rule under the heading has bars too and stays: the
// heading is row 0 and the figures start at row 2.
std::vector<std::vector<std::string>> TableRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; at then passes the size and
        // the loop ends.
        if (end == std::string::npos) end = text.size();
        if (std::vector<std::string> cells = Cells(text.substr(at, end - at)); !cells.empty()) rows.push_back(cells);
        at = end + 1;
    }
    return rows;
}

bool IsNumber(const std::string& cell, double* value = nullptr) {
    // Without this an empty cell would pass: strtod reads nothing and leaves end at the start,
    // which is also the cell's end.
    if (cell.empty()) return false;
    char* end = nullptr;
    double parsed = std::strtod(cell.c_str(), &end);
    // The whole cell must be the number: "n/a", "-" or "12 ms" leave characters over. The caller's
    // value is then left as it was.
    if (end != cell.c_str() + cell.size()) return false;
    if (value != nullptr) *value = parsed;
    return true;
}

template <std::size_t N>
bool Contains(const std::string (&list)[N], const std::string& label) {
    return std::find(std::begin(list), std::end(list), label) != std::end(list);
}

void ExpectFigure(const std::string& label, const std::string& cell) {
    // A cell that is no number leaves the -1, so the range checks below fail as well.
    double value = -1;
    EXPECT_TRUE(IsNumber(cell, &value)) << cell;
    EXPECT_GE(value, 0) << cell;
    if (Contains(Positive, label)) {
        EXPECT_GT(value, 0) << cell;
    }
}

// An unknown label gives an empty row, so callers compare the whole row or assert its size before
// they index it.
std::vector<std::string> RowOf(const std::vector<std::vector<std::string>>& rows, const std::string& label) {
    for (const std::vector<std::string>& row : rows)
        if (row[Label] == label) return row;
    return {};
}

TEST(BenchTable, HoldsQuillomaticToTheTargetsAndToVim) {
    Figures ours;
    ours.TypedMedian = 35;
    ours.BrowserWakeUps = 3;
    ours.EditorWakeUps = 0;
    ours.EchoMedianMs = 0.2;
    ours.StartUpMs = 8;
    Figures vim;
    vim.TypedMedian = 14;
    vim.EditorWakeUps = 0;
    vim.EchoMedianMs = 0.3;
    vim.StartUpMs = 6;
    Figures nano;
    nano.PasteMs = 14;
    const struct {
        const char* Label;
        bool VimInstalled;
        std::vector<std::string> Cells;  // Quillomatic to met
    } cases[] = {
        {"bytes per typed character, median", true, {"35.0", "14.0", "not installed", "2.50", "-", "at most 6", "no"}},
        {"wake-ups while waiting, editor", true, {"0", "0", "not installed", "-", "-", "0", "yes"}},
        {"wake-ups while waiting, browser", true, {"3", "n/a", "not installed", "-", "-", "0", "no"}},
        {"key to echo, median, ms", true, {"0.200", "0.300", "not installed", "0.67", "-", "at most vim's", "yes"}},
        {"start-up to the complete first screen, ms", true, {"8.0", "6.0", "not installed", "1.33", "-", "at most vim's", "no"}},
        {"peak memory (VmHWM), MB", true, {"n/a", "n/a", "not installed", "-", "-", "for information", "-"}},
        {"key to echo, median, ms", false, {"0.200", "not installed", "not installed", "-", "-", "at most vim's", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Label) + (c.VimInstalled ? "" : ", no vim"));
        std::ostringstream out;
        // With VimInstalled false vim's figures are still passed, which shows that the column's
        // flag decides: the cell reads "not installed" and the target has no verdict.
        PrintTable(out, {{"Quillomatic", true, ours}, {"vim", c.VimInstalled, vim}, {"nano", false, {}}});
        std::vector<std::vector<std::string>> rows = TableRows(out.str());
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], Header);
        std::vector<std::string> want = {c.Label};
        want.insert(want.end(), c.Cells.begin(), c.Cells.end());
        EXPECT_EQ(RowOf(rows, c.Label), want);
    }
    // A target that is a multiple of another program's figure, and a
    // number as well; and one held to every other program.
    const struct {
        double Nano, Ours;
        const char* Met;
    } pastes[] = {{14, 30, "no"}, {14, 28, "yes"}, {20, 36, "no"}, {20, 35, "yes"}};
    // Both limits count, and meeting one exactly is enough. Against nano's 14 the limit is 28, so
    // 30 fails though it is under 35; against 20, twice is 40, so 36 fails on the 35 alone.
    for (const auto& p : pastes) {
        nano.PasteMs = p.Nano;
        ours.PasteMs = p.Ours;
        std::ostringstream out;
        PrintTable(out, {{"Quillomatic", true, ours}, {"vim", true, vim}, {"nano", true, nano}});
        const std::vector<std::string> row = RowOf(TableRows(out.str()), "10 KB paste to the settled screen, ms");
        ASSERT_EQ(row.size(), Header.size());
        EXPECT_EQ(row[Target], "at most 35 and twice nano's");
        EXPECT_EQ(row[Met], p.Met) << p.Ours << " against " << p.Nano;
    }
    vim.TypistMean = 17;
    nano.TypistMean = 16;
    // 16.5 beats vim's 17 but not nano's 16, so it must fail; 16.0 equals the lower of the two and
    // passes.
    for (double bytes : {16.5, 16.0}) {
        ours.TypistMean = bytes;
        std::ostringstream out;
        PrintTable(out, {{"Quillomatic", true, ours}, {"vim", true, vim}, {"nano", true, nano}});
        const std::vector<std::string> row =
            RowOf(TableRows(out.str()), "bytes per typed character at a typist's pace, mean");
        ASSERT_EQ(row.size(), Header.size());
        EXPECT_EQ(row[Target], "at most vim's and nano's");
        EXPECT_EQ(row[Met], bytes <= 16 ? "yes" : "no") << bytes;
    }
}

// Each a run of its own, so that they can run side by side.
struct HarnessCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* Name;
    std::string Settings;  // for the harness's command line
    bool OthersMissing;    // vim and nano cannot be found
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace; without
// it a failing case would be printed as raw bytes.
void PrintTo(const HarnessCase& c, std::ostream* out) { *out << c.Name; }

const HarnessCase HarnessCases[] = {
    {"TheEditorsOnPath", "", false},
    {"NoVimOrNano", "PATH=/nonexistent", true},
};

struct BenchHarness : ::testing::TestWithParam<HarnessCase> {};

TEST_P(BenchHarness, PrintsEveryFigureWithANumberWhereTheProgramHasIt) {
    const HarnessCase& c = GetParam();
    Output out = RunHarness(c.Settings);
    ASSERT_EQ(out.Status, 0) << out.Text;
    std::vector<std::vector<std::string>> rows = TableRows(out.Text);
    // The heading and its rule come on top of the labels, 19 + 2 = 21 rows. It must be an
    // assertion that stops the test, as the loop indexes rows by i + 2.
    ASSERT_EQ(rows.size(), std::size(FigureLabels) + 2) << out.Text;
    EXPECT_EQ(rows[0], Header);
    for (std::size_t i = 0; i < std::size(FigureLabels); ++i) {
        const std::vector<std::string>& row = rows[i + 2];
        SCOPED_TRACE(FigureLabels[i]);
        ASSERT_EQ(row.size(), Header.size()) << out.Text;
        EXPECT_EQ(row[Label], FigureLabels[i]);
        ExpectFigure(row[Label], row[Quill]);
        for (Column other : {Vim, Nano}) {
            // Where the run may find the editors, a machine without one of them still passes: its
            // column is skipped, not failed. Only the run with the empty PATH insists on "not
            // installed".
            if (c.OthersMissing)
                EXPECT_EQ(row[other], "not installed");
            else if (row[other] == "not installed")
                continue;
            else if (Contains(BrowserFigures, row[Label]))
                EXPECT_EQ(row[other], "n/a");
            else
                ExpectFigure(row[Label], row[other]);
        }
        // A ratio may be "-" even with both programs there, for example when both figures are 0;
        // with the others missing it must be.
        for (Column ratio : {RatioVim, RatioNano})
            EXPECT_TRUE(c.OthersMissing ? row[ratio] == "-" : row[ratio] == "-" || IsNumber(row[ratio]))
                << row[ratio];
        EXPECT_FALSE(row[Target].empty());
        EXPECT_TRUE(row[Met] == "yes" || row[Met] == "no" || row[Met] == "-") << row[Met];
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BenchHarness, ::testing::ValuesIn(HarnessCases),
                         [](const ::testing::TestParamInfo<HarnessCase>& info) { return info.param.Name; });

}  // namespace

// The busy board's table: a short run gives a row a screen, every figure
// a number, and the last write shown.
TEST(StormBench, AQuickRunFillsTheTable) {
    Output out = RunHarness("", STORM_BENCH);
    ASSERT_EQ(out.Status, 0) << out.Text;
    std::vector<std::vector<std::string>> rows = TableRows(out.Text);
    ASSERT_EQ(rows.size(), 4u) << out.Text;  // the heading, its rule and a row a screen
    for (std::size_t r = 2; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), rows[0].size()) << out.Text;
        // The first three columns are left unchecked; from the fourth on each cell must be a
        // number and not negative.
        for (std::size_t c = 3; c < rows[r].size(); ++c) {
            double value = -1;
            EXPECT_TRUE(IsNumber(rows[r][c], &value)) << rows[r][c];
            EXPECT_GE(value, 0) << rows[0][c] << ": " << rows[r][c];
        }
    }
}

}  // namespace quill
