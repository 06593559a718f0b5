/*
 * Both functions end at the process's standard streams; a failed write to standard output is
 * itself reported through ReportProblem.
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

bool PrintOut(std::string_view text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Flushed before written is tested, since buffered text may fail only here.
    if (std::fflush(stdout) == 0 && written) return true;
    ReportProblem(std::string("cannot write to standard output: ") + std::strerror(errno));
    return false;
}

}  // namespace quill
