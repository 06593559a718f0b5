/*
 * Finds the status file, reads it once and decodes its records for the shell modes, giving no
 * value when either of the first two steps fails.
 */
#include "app/status_file.h"

#include "app/shell_output.h"
#include "bbs/dos_path.h"
#include "bbs/status_file.h"

namespace quill {

std::optional<ShellStatusFile> ReadStatusFile(bool quiet) {
    const BbsPath path = FindStatusFile();
    if (!path.Ok()) {
        if (!quiet) ReportProblem(CannotUse(path, path.Problem));
        return std::nullopt;
    }
    const StatusRead read = ReadStatusFileOnce(path.Path);
    if (!read.Ok()) {
        if (!quiet) ReportProblem(CannotUse(path, read.Problem));
        return std::nullopt;
    }
    // Surplus records are only a notice: the nodes in range are still returned.
    if (read.Ignored() > 0 && !quiet)
        ReportProblem(KnownAs(path) + ": the " + std::to_string(read.Ignored()) + " records past node " +
                      std::to_string(HighestNode) + " are left out");
    // LeftOver is handed on untold, for the caller to judge.
    return ShellStatusFile{DecodeStatusRecords(read.Bytes), read.LeftOver(), KnownAs(path)};
}

}  // namespace quill
