/*
 * Writes the shell modes' text to standard output and turns a failed write into one line on
 * standard error.
 */
#include "app/shell_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/options.h"
#include "runtime/halt.h"

namespace quill {

void ReportProblem(std::string_view problem) { WriteReport({std::string(ProgramName) + ": " + std::string(problem)}); }

bool PrintOut(std::string_view text, std::string_view done_all_the_same) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush is tested first so that it runs even after a short write; buffered text may fail
    // only here.
    if (std::fflush(stdout) == 0 && written) return true;
    std::string problem = std::string("cannot write to standard output: ") + std::strerror(errno);
    if (!done_all_the_same.empty()) problem += "; " + std::string(done_all_the_same);
    ReportProblem(problem);
    return false;
}

}  // namespace quill
