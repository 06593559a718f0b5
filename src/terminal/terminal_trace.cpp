/*
 * Turns the bytes read from the terminal, and the keys they became, into one line of plain text
 * and appends it to a file held open by descriptor. Open claims and checks the file, Record
 * formats through TraceLine and hands the line to WriteLine. A failed write closes the descriptor,
 * so later Record calls do nothing until Open succeeds again. Fd is the one switch, -1 while
 * closed, and Failed outlives the close so that the reason can still be asked for.
 */
#include "terminal/terminal_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace quill {

namespace {

struct NamedByte {
    char Byte;
    std::string_view Shown;
};
constexpr NamedByte NamedBytes[] = {
    {'\033', "\\e"}, {'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}, {'\b', "\\b"}, {'\\', "\\\\"}, {'"', "\\\""},
};

// The mask keeps the value to two digits, so that three chars hold them and the closing zero: 0x1B
// gives 1B.
std::string Hex(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string KeyText(PcKey key) { return key.Char != 0 ? Hex(key.Char) : "00 " + Hex(key.Scan); }

}  // namespace

std::string EscapedBytes(std::string_view bytes) {
    std::string shown = "\"";
    for (char byte : bytes) {
        auto named = std::find_if(std::begin(NamedBytes), std::end(NamedBytes),
                                  [byte](const NamedByte& entry) { return entry.Byte == byte; });
        auto code = static_cast<unsigned char>(byte);
        // The table goes before the printable range, since the quote and the backslash are
        // printable themselves and would blur the quoted text.
        if (named != std::end(NamedBytes))
            shown += named->Shown;
        else if (code >= 0x20 && code < 0x7F)
            shown += byte;
        else
            shown += "\\x" + Hex(code);
    }
    return shown + "\"";
}

std::string TraceLine(std::string_view bytes, const std::vector<PcKey>& keys) {
    std::string line = EscapedBytes(bytes) + " ->";
    if (keys.empty()) return line + " none";
    for (std::size_t i = 0; i < keys.size(); ++i) line += (i == 0 ? " " : ", ") + KeyText(keys[i]);
    return line;
}

InputTrace::~InputTrace() { Close(); }

namespace {

// Why a trace file that would not open cannot be used.
std::string OpenProblem(const std::string& path, int error) {
    struct stat info {};
    // lstat sees the link itself, not its target; it may overwrite errno, so the open's error came
    // in as an argument.
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return "a symbolic link";
        // A FIFO without a reader opens with ENXIO, a device may refuse.
        if (!S_ISREG(info.st_mode)) return "not a regular file";
    }
    return std::strerror(error);
}

}  // namespace

std::string InputTrace::Open(const std::string& path, std::string_view heading) {
    Close();
    Failed.clear();
    Named = path;
    // Without following a link, and never waiting for a FIFO's reader.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return OpenProblem(path, errno);
    struct stat info {};
    std::string problem;
    // Asked of the descriptor, not the path, so the file checked is the one written even if the
    // name changes meanwhile.
    if (::fstat(fd, &info) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        problem = "not a regular file";
    else if (info.st_uid != ::geteuid())
        problem = "owned by another user";
    else if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        problem = std::strerror(errno);
    if (!problem.empty()) {
        ::close(fd);
        return problem;
    }
    Fd = fd;
    if (!WriteLine("-- " + std::string(heading))) return Failed;
    return {};
}

void InputTrace::Close() {
    if (Fd < 0) return;
    ::close(Fd);
    Fd = -1;
}

void InputTrace::Record(std::string_view bytes, const std::vector<PcKey>& keys) {
    if (On()) WriteLine(TraceLine(bytes, keys));
}

// One write a line: appended whole, and there even if the run crashes next.
bool InputTrace::WriteLine(const std::string& line) {
    std::string bytes = line + "\n";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t written = ::write(Fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The reason is taken before Close, which may change errno.
            Failed = written < 0 ? std::strerror(errno) : "nothing written";
            Close();
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace quill
