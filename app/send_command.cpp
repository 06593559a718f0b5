#include "app/send_command.h"

#include "app/exit_status.h"
#include "app/shell_output.h"

namespace quill {

// STUB(--send): the delivery is to go through the editor's own import and
// send, so that a node gets byte for byte what F9 and F10 write; until
// that is wired here, nothing is delivered and the run says so.
int SendFromShell(const CommandLine&) {
    ReportProblem("--send cannot deliver messages in this build");
    return ExitStatus::DeliveryFailed;
}

}  // namespace quill
