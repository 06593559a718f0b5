// Random values from the kernel's generator, for what must never repeat or
// be guessed: the web's token and sessions, the history's message ids.
#pragma once

#include <cstddef>
#include <string>

namespace quill {

// count bytes from the kernel's generator, as lower-case hex. Throws
// std::runtime_error where the kernel gives none.
std::string RandomHex(std::size_t count);

}  // namespace quill
