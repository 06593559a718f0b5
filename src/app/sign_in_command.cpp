/*
 * Chooses the base of a sign-in link, has the link made and its code stored, then prints it. A
 * base given on the command line wins over the server's configured address and names.
 */
#include "app/sign_in_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/serve_command.h"
#include "app/shell_output.h"
#include "app/sign_in_link.h"

namespace quill {

int SignInFromShell(const CommandLine& line) {
    std::string base;
    if (line.SignInAt) {
        base = *line.SignInAt;
    } else {
        const std::optional<ServeAddress> address = AddressToServe(line);
        const std::optional<std::vector<std::string>> names = NamesToServe(line);
        // Both were looked up before this test, so one run can report a bad address and a bad name
        // together.
        if (!address || !names) return ExitStatus::Usage;
        base = SignInBase(*address, *names);
    }
    const SignInLink link = MakeSignInLink(base);
    if (!link.Problem.empty()) {
        ReportProblem(link.Problem);
        return ExitStatus::ServeFailed;
    }
    return PrintOut(SignInWords(link, STDOUT_FILENO)) ? ExitStatus::Success : ExitStatus::ServeFailed;
}

}  // namespace quill
