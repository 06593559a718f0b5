// --serve: the board on the web until SIGINT or SIGTERM.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "runtime/serve_address.h"

namespace quill {

// Serves the board where the command line says; gives the exit code: 0
// after SIGINT or SIGTERM, 1 when USERON.BBS cannot be found, 2 for a
// network address without --token-file, 4 when the server cannot start.
int ServeFromShell(const CommandLine& line);

// --serve's address, else the one QUILLO_SERVE names; none, reported, for
// one that is no address.
std::optional<ServeAddress> AddressToServe(const CommandLine& line);
// The host names of --server-name and those QUILLO_SERVER_NAMES names;
// none, reported, when the setting holds one that is no host name.
std::optional<std::vector<std::string>> NamesToServe(const CommandLine& line);

}  // namespace quill
