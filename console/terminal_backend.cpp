// Placeholder until the ncurses backend lands.
#include "console/terminal_backend.h"

#include <stdexcept>

ConsoleBackend& StartTerminal() { throw std::runtime_error("no terminal backend yet"); }
