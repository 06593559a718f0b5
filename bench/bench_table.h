// The benchmark's one table: every figure for Quillomatic and the editors
// it is measured against, the ratios, the targets and whether they are met.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quill {

// One program's figures; none where it has no such thing (vim has no node
// browser) or the run saw none (no key wrapped).
struct Figures {
    std::optional<double> TypedMedian, TypedMean;  // bytes per typed character
    std::optional<double> TypistMean;              // ... at a typist's pace
    std::optional<double> WrapMean;                // bytes per wrapping key
    std::optional<double> WrapPlainMean;           // what writing just its changed cells takes: its floor
    std::optional<double> WrapRatio;               // bytes over that floor
    std::optional<double> BrowserMean;             // bytes per N
    std::optional<double> BrowserRatio;            // ... over the cells it changes
    std::optional<double> BrowserPlainRatio;       // ... over what writing just those cells takes
    std::optional<double> BrowserWakeUps, EditorWakeUps;
    std::optional<double> EditorIdleCpuMs;
    std::optional<double> FirstScreenBytes;
    std::optional<double> EchoMedianMs, EchoP99Ms;
    // A 10 KB paste, marked as one and as plain keys, to the settled screen.
    std::optional<double> PasteMs, PastePlainMs;
    std::optional<double> StartUpMs;
    std::optional<double> PeakMemoryMb;
};

struct ProgramColumn {
    std::string Name;
    bool Installed = false;
    Figures Values;
};

// The first program is the one the targets are for; a target held to
// another program's figure ("at most vim's", "at most twice nano's") looks
// for the column of that name.
void PrintTable(std::ostream& out, const std::vector<ProgramColumn>& programs);

}  // namespace quill
