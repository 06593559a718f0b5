/*
 * Prints benchmark figures as a Markdown table, one line for each entry of Rows. The first program
 * given is the one measured against the others: its figures head the ratios and are alone held to
 * the targets. A row's member pointer picks the same figure out of each program's values, so Cell,
 * Ratio and Met work for any row without knowing which figure it is. Figures are optional
 * throughout, and a missing one becomes a placeholder in its cell, not an error.
 */
#include "bench/bench_table.h"

#include <algorithm>
#include <cstdio>

namespace quill {

namespace {

// What a figure is held to: nothing, a number, or a multiple of another
// program's figure.
// AtMostOf with no program: at most each other program's figure. Most,
// where set, holds the figure to a number as well.
struct Target {
    enum { Information, AtMost, AtMostOf } Kind = Information;
    double Limit = 0;  // the number, or the multiple
    const char* Text = "for information";
    const char* Program = nullptr;
    // An upper bound that holds even when no other program has a figure to compare with.
    std::optional<double> Most = std::nullopt;
};
constexpr Target AtMostVims{Target::AtMostOf, 1, "at most vim's", "vim"};
constexpr Target AtMostOthers{Target::AtMostOf, 1, "at most vim's and nano's"};
// With nano at 15 the limit is 30; with nano at 20 twice its figure is 40, so 35 holds; without
// nano's figure 35 holds alone.
constexpr Target SettledPaste{Target::AtMostOf, 2, "at most 35 and twice nano's", "nano", 35};

struct Row {
    const char* Label;
    std::optional<double> Figures::*Field;
    int Decimals;
    // Left as {} in a row, it takes Target's defaults: printed "for information" and never judged.
    Target Goal;
};

const Row Rows[] = {
    {"bytes per typed character, median", &Figures::TypedMedian, 1, {Target::AtMost, 6, "at most 6"}},
    {"bytes per typed character, mean", &Figures::TypedMean, 1, {Target::AtMost, 6, "at most 6"}},
    {"bytes per typed character at a typist's pace, mean", &Figures::TypistMean, 1, AtMostOthers},
    {"bytes per wrapping key, mean", &Figures::WrapMean, 1, {}},
    {"wrapping key: changed cells' bytes and cursor moves, mean", &Figures::WrapPlainMean, 1, {}},
    {"wrapping key: bytes / changed cells' bytes and cursor moves", &Figures::WrapRatio, 2,
     {Target::AtMost, 1.5, "at most 1.5"}},
    {"bytes per N in the browser, mean", &Figures::BrowserMean, 0, {}},
    {"N in the browser: bytes / changed cells", &Figures::BrowserRatio, 2, {Target::AtMost, 1.2, "at most 1.2"}},
    {"N in the browser: bytes / changed cells' bytes and cursor moves", &Figures::BrowserPlainRatio, 2, {}},
    {"wake-ups while waiting, browser", &Figures::BrowserWakeUps, 0, {Target::AtMost, 0, "0"}},
    {"wake-ups while waiting, editor", &Figures::EditorWakeUps, 0, {Target::AtMost, 0, "0"}},
    {"processor time while waiting, editor, ms", &Figures::EditorIdleCpuMs, 0, {}},
    {"first screen, bytes", &Figures::FirstScreenBytes, 0, {Target::AtMost, 2400, "at most 2,400"}},
    {"key to echo, median, ms", &Figures::EchoMedianMs, 3, AtMostVims},
    {"key to echo, p99, ms", &Figures::EchoP99Ms, 3, AtMostVims},
    {"10 KB paste to the settled screen, ms", &Figures::PasteMs, 1, SettledPaste},
    {"10 KB paste as plain keys to the settled screen, ms", &Figures::PastePlainMs, 1, SettledPaste},
    {"start-up to the complete first screen, ms", &Figures::StartUpMs, 1, AtMostVims},
    {"peak memory (VmHWM), MB", &Figures::PeakMemoryMb, 1, {}},
};

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Cell(const ProgramColumn& program, const Row& row) {
    if (!program.Installed) return "not installed";
    const std::optional<double>& value = program.Values.*row.Field;
    return value ? Fixed(*value, row.Decimals) : "n/a";
}

// The first program's figure divided by the other's: 3 against 6 gives 0.5. None when either
// program is not installed, either figure is missing or the divisor is zero.
std::optional<double> Ratio(const ProgramColumn& first, const ProgramColumn& other, const Row& row) {
    const std::optional<double>& a = first.Values.*row.Field;
    const std::optional<double>& b = other.Values.*row.Field;
    if (!first.Installed || !other.Installed || !a || !b || *b == 0) return std::nullopt;
    return *a / *b;
}

// "yes", "no", or "-" where there is nothing to hold the figure to.
std::string Met(const std::vector<ProgramColumn>& programs, const Row& row) {
    const std::optional<double>& value = programs.front().Values.*row.Field;
    if (!value) return "-";
    const Target& goal = row.Goal;
    if (goal.Kind == Target::Information) return "-";
    std::optional<double> limit = goal.Most;
    // Limits only ever tighten: the first one is taken as it is, later ones only when lower. So
    // with no program named, vim at 4 and nano at 3 give a limit of 3.
    auto hold_to = [&limit](double most) { limit = std::min(limit.value_or(most), most); };
    if (goal.Kind == Target::AtMost) hold_to(goal.Limit);
    if (goal.Kind == Target::AtMostOf) {
        bool any = false;
        // Starts at 1 because the first program is the one being judged.
        for (std::size_t i = 1; i < programs.size(); ++i) {
            const ProgramColumn& other = programs[i];
            if (goal.Program != nullptr && other.Name != goal.Program) continue;
            if (!other.Installed || !(other.Values.*row.Field)) continue;
            hold_to(goal.Limit * *(other.Values.*row.Field));
            any = true;
        }
        // Past this point limit is set, by a number, another program's figure or Most, so it can
        // be dereferenced below.
        if (!any && !goal.Most) return "-";
    }
    // The unrounded figure is compared: 6.04 against 6 prints as 6.0 and still gives "no".
    return *value <= *limit ? "yes" : "no";
}

void PrintRow(std::ostream& out, const std::vector<std::string>& cells) {
    out << "|";
    for (const std::string& cell : cells) out << " " << cell << " |";
    out << "\n";
}

}  // namespace

// programs must not be empty, as its first element is read for each row. Header and rows push
// their cells in the same order, which keeps the columns aligned: three programs give 1 + 3 + 2 +
// 2 = 8 cells.
void PrintTable(std::ostream& out, const std::vector<ProgramColumn>& programs) {
    std::vector<std::string> header = {"figure"};
    for (const ProgramColumn& program : programs) header.push_back(program.Name);
    for (std::size_t i = 1; i < programs.size(); ++i)
        header.push_back(programs.front().Name + " / " + programs[i].Name);
    header.push_back("target");
    header.push_back("met");
    PrintRow(out, header);
    // Markdown needs this line of dashes, with as many cells as the header, to take the lines as a
    // table.
    PrintRow(out, std::vector<std::string>(header.size(), "---"));
    for (const Row& row : Rows) {
        std::vector<std::string> cells = {row.Label};
        for (const ProgramColumn& program : programs) cells.push_back(Cell(program, row));
        for (std::size_t i = 1; i < programs.size(); ++i) {
            std::optional<double> ratio = Ratio(programs.front(), programs[i], row);
            cells.push_back(ratio ? Fixed(*ratio, 2) : "-");
        }
        cells.push_back(row.Goal.Text);
        cells.push_back(Met(programs, row));
        PrintRow(out, cells);
    }
}

}  // namespace quill
