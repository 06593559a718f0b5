// What the modes of the shell write: their output on standard output,
// their problems on standard error.
#pragma once

#include <string_view>

namespace quill {

// Writes one line to standard error after "quillomatic: ", with no
// control byte.
void ReportProblem(std::string_view problem);
// Writes the text to standard output; false, reported, when it cannot,
// with what was done all the same when that is given.
bool PrintOut(std::string_view text, std::string_view done_all_the_same = {});

}  // namespace quill
