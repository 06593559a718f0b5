// --sign-in: a new sign-in link for the web console, printed.
#pragma once

#include "app/options.h"

namespace quill {

// Prints a new link, on --sign-in's URL or where the configuration says
// the server is, and its QR code; 4 when the board's store cannot keep it.
int SignInFromShell(const CommandLine& line);

}  // namespace quill
