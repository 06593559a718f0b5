/*
 * Draws bytes from getrandom and spells each as two hex digits, so a count of 16 gives 32
 * characters.
 */
#include "runtime/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quill {

std::string RandomHex(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t got = 0; got < count;) {
        // A call may return fewer bytes than asked for or be interrupted by a signal, so the loop
        // goes on from what it has.
        ssize_t more = ::getrandom(bytes.data() + got, count - got, 0);
        if (more < 0 && errno == EINTR) continue;
        if (more < 0) throw std::runtime_error(std::string("no random bytes: ") + std::strerror(errno));
        got += static_cast<std::size_t>(more);
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char byte : bytes) {
        hex += digits[static_cast<unsigned char>(byte) >> 4];
        hex += digits[static_cast<unsigned char>(byte) & 0xf];
    }
    return hex;
}

}  // namespace quill
