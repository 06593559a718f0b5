/*
 * Ends a run by an exception that carries the exit code and report, and keeps the chain of
 * routines to run on the way out.
 */
#include "runtime/halt.h"

#include <cstdio>
#include <utility>

namespace quill {

namespace {
// Global: every end of the run, a halt deep in any layer included, runs it.
std::vector<ExitRoutine>& Chain() {
    static std::vector<ExitRoutine> chain;
    return chain;
}
}  // namespace

void Halt(int code, std::vector<std::string> report) {
    throw RunHalted{code, std::move(report)};
}

void AddExitRoutine(ExitRoutine routine) { Chain().push_back(std::move(routine)); }

void RunExitRoutines() {
    while (!Chain().empty()) {
        // Taken off the chain before it runs: a routine may add another, which could move the
        // vector's elements, and one that throws is not run a second time.
        ExitRoutine routine = std::move(Chain().back());
        Chain().pop_back();
        routine();
    }
}

std::string WithoutControls(std::string line) {
    for (char& ch : line)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return line;
}

void WriteReport(const std::vector<std::string>& report) {
    for (const std::string& line : report) std::fprintf(stderr, "%s\n", WithoutControls(line).c_str());
    std::fflush(stderr);
}

}  // namespace quill
