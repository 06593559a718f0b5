/*
 * Turns the raw input bytes and the keys they gave into one readable line and appends it to a
 * file. Record builds the line with TraceLine and hands it to WriteLine, which needs the
 * descriptor that Open left in Fd.
 */
#include "console/terminal_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

namespace quill {

namespace {

struct NamedByte {
    char Byte;
    std::string_view Shown;
};
// Looked up before the printable range, so a backslash or quote in the input cannot be taken for
// an escape or the closing quote.
constexpr NamedByte NamedBytes[] = {
    {'\033', "\\e"}, {'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}, {'\b', "\\b"}, {'\\', "\\\\"}, {'"', "\\\""},
};

// Room for two digits and the terminator; the mask keeps the value to two digits, so 0x1B gives
// 1B.
std::string Hex(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// A key with no character is told by its scan code: Char 0 with Scan 0x48 gives "00 48".
std::string KeyText(PcKey key) { return key.Char != 0 ? Hex(key.Char) : "00 " + Hex(key.Scan); }

}  // namespace

std::string EscapedBytes(std::string_view bytes) {
    std::string shown = "\"";
    for (char byte : bytes) {
        auto named = std::find_if(std::begin(NamedBytes), std::end(NamedBytes),
                                  [byte](const NamedByte& entry) { return entry.Byte == byte; });
        auto code = static_cast<unsigned char>(byte);
        if (named != std::end(NamedBytes))
            shown += named->Shown;
        else if (code >= 0x20 && code < 0x7F)
            shown += byte;
        else
            shown += "\\x" + Hex(code);
    }
    return shown + "\"";
}

// The bytes ESC [ A with that same key give "\e[A" -> 00 48; bytes that gave no key end in "none".
std::string TraceLine(std::string_view bytes, const std::vector<PcKey>& keys) {
    std::string line = EscapedBytes(bytes) + " ->";
    if (keys.empty()) return line + " none";
    for (std::size_t i = 0; i < keys.size(); ++i) line += (i == 0 ? " " : ", ") + KeyText(keys[i]);
    return line;
}

InputTrace::~InputTrace() { Close(); }

// Earlier lines in the file stay, and the heading marks where this run's begin. The 0600 mode
// applies only when the file is created.
bool InputTrace::Open(const std::string& path, std::string_view heading) {
    Close();
    // It records what is typed: for the user's eyes only.
    Fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (Fd < 0) return false;
    WriteLine("-- " + std::string(heading));
    return true;
}

// Resetting Fd makes a second call harmless, the destructor's included; otherwise it could close a
// descriptor since reused.
void InputTrace::Close() {
    if (Fd < 0) return;
    close(Fd);
    Fd = -1;
}

void InputTrace::Record(std::string_view bytes, const std::vector<PcKey>& keys) {
    if (On()) WriteLine(TraceLine(bytes, keys));
}

// One write a line: appended whole, and there even if the run crashes next.
void InputTrace::WriteLine(const std::string& line) {
    std::string bytes = line + "\n";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t written = write(Fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        // A failed write drops the rest of the line silently, so tracing does not stop the run.
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace quill
