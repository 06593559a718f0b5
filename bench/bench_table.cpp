/*
 * Turns the figures of several programs into one Markdown table, driven by a constant list of rows
 * that each pair a label with a pointer to a figure, a precision and a target. For each row the
 * same pointer reads that figure from every program, first for the programs' own cells, then for
 * the first program's ratio to each of the others, then for the verdict on the target. Nothing is
 * kept between calls, and a missing figure becomes a word or a dash in its cell, so a row never
 * loses a column.
 */
#include "bench/bench_table.h"

#include <cstdio>

namespace quill {

namespace {

// What a figure is held to: nothing, a number, or a multiple of another
// program's figure.
struct Target {
    enum { Information, AtMost, AtMostOf } Kind = Information;
    double Limit = 0;  // the number, or the multiple
    const char* Text = "for information";
    // Must be set when Kind is AtMostOf, since the lookup makes a std::string of it; the other
    // kinds leave it null.
    const char* Program = nullptr;
};
constexpr Target AtMostVims{Target::AtMostOf, 1, "at most vim's", "vim"};

struct Row {
    const char* Label;
    std::optional<double> Figures::*Field;
    int Decimals;
    Target Goal;
};

// Printed in this order. An empty {} as the goal takes Target's defaults: no limit, and "for
// information" as the text.
const Row Rows[] = {
    {"bytes per typed character, median", &Figures::TypedMedian, 1, {Target::AtMost, 6, "at most 6"}},
    {"bytes per typed character, mean", &Figures::TypedMean, 1, {Target::AtMost, 6, "at most 6"}},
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
    {"10 KB paste to the screen that shows it, ms", &Figures::PasteMs, 1,
     {Target::AtMostOf, 2, "at most twice nano's", "nano"}},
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

// None unless both programs are installed and have the figure, and none for a divisor of 0, as
// when the other program had no wake-ups.
std::optional<double> Ratio(const ProgramColumn& first, const ProgramColumn& other, const Row& row) {
    const std::optional<double>& a = first.Values.*row.Field;
    const std::optional<double>& b = other.Values.*row.Field;
    if (!first.Installed || !other.Installed || !a || !b || *b == 0) return std::nullopt;
    return *a / *b;
}

// A program that is not installed counts as absent, so a target held to it gives "-" rather than
// "no".
const ProgramColumn* Named(const std::vector<ProgramColumn>& programs, const std::string& name) {
    for (const ProgramColumn& program : programs)
        if (program.Name == name && program.Installed) return &program;
    return nullptr;
}

// "yes", "no", or "-" where there is nothing to hold the figure to.
std::string Met(const std::vector<ProgramColumn>& programs, const Row& row) {
    // Reads the first program without a check, so the list must not be empty.
    const std::optional<double>& value = programs.front().Values.*row.Field;
    if (!value) return "-";
    double limit = row.Goal.Limit;
    switch (row.Goal.Kind) {
    case Target::Information: return "-";
    case Target::AtMost: break;
    case Target::AtMostOf: {
        const ProgramColumn* other = Named(programs, row.Goal.Program);
        if (other == nullptr || !(other->Values.*row.Field)) return "-";
        // With a multiple of 2 and 40 ms for the other program, the limit is 80 ms: 75 passes, 81
        // does not.
        limit = row.Goal.Limit * *(other->Values.*row.Field);
        break;
    }
    }
    // Compares the unrounded figure, so 6.04 against a limit of 6 prints as 6.0 and still gives
    // "no". A figure equal to the limit passes.
    return *value <= limit ? "yes" : "no";
}

void PrintRow(std::ostream& out, const std::vector<std::string>& cells) {
    out << "|";
    for (const std::string& cell : cells) out << " " << cell << " |";
    out << "\n";
}

}  // namespace

void PrintTable(std::ostream& out, const std::vector<ProgramColumn>& programs) {
    std::vector<std::string> header = {"figure"};
    for (const ProgramColumn& program : programs) header.push_back(program.Name);
    // Starts at 1 so that the first program is not compared with itself. The cells below are added
    // in the same order as these headings; three programs make 1 + 3 + 2 + 2 = 8 columns.
    for (std::size_t i = 1; i < programs.size(); ++i)
        header.push_back(programs.front().Name + " / " + programs[i].Name);
    header.push_back("target");
    header.push_back("met");
    PrintRow(out, header);
    // Markdown needs this row of dashes, as wide as the header, to take the lines as a table.
    PrintRow(out, std::vector<std::string>(header.size(), "---"));
    for (const Row& row : Rows) {
        std::vector<std::string> cells = {row.Label};
        for (const ProgramColumn& program : programs) cells.push_back(Cell(program, row));
        for (std::size_t i = 1; i < programs.size(); ++i) {
            std::optional<double> ratio = Ratio(programs.front(), programs[i], row);
            // Ratios have two decimals whatever the row's own precision.
            cells.push_back(ratio ? Fixed(*ratio, 2) : "-");
        }
        cells.push_back(row.Goal.Text);
        cells.push_back(Met(programs, row));
        PrintRow(out, cells);
    }
}

}  // namespace quill
