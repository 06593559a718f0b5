// --check: whether the set-up works, one line a fact, for a sysop setting
// up or in trouble: the configuration, the BBS's files and directories,
// the DOS drives, the state place, the history, the web's token and the
// DOS emulator's directory cache. Each problem comes with its fix; the
// exit status is 0 when there is none, 1 otherwise. --check --json prints
// the same as one JSON document.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace quill {

struct CheckFact {
    std::string Subject;  // "USERON.BBS", "message directory", "drive C:"
    std::string Fact;
    bool Ok = true;
    std::string Fix;  // with a problem: what to do
};

// Every check in its order (a row of a table of check functions in
// check_command.cpp; a new part of the set-up adds its row there).
std::vector<CheckFact> CheckSetUp();

// The facts as --check prints them, and as --check --json does.
std::string CheckText(const std::vector<CheckFact>& facts);
std::string CheckJson(const std::vector<CheckFact>& facts);

int CheckFromShell(const CommandLine& line);

}  // namespace quill
