// The opt-in input trace: with QUILLO_TRACE=FILE every byte sequence read
// from the terminal is appended to FILE with the keys it became, one line
// each, so that a key that "does nothing" can be seen arriving (or not):
//
//   "\e[20~" -> 00 43
//   "\e" -> 1B
//   "\e[99~" -> none
//
// Bytes outside printable ASCII are escaped (\e, \t, \r, \n, \b, \xNN), so
// the file stays plain text; a key is its character code, or 00 and its
// scan code, as the PC keyboard gives it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace quill {

// The bytes as the trace writes them, quoted.
std::string EscapedBytes(std::string_view bytes);
// One line of the trace, without its line end.
std::string TraceLine(std::string_view bytes, const std::vector<PcKey>& keys);

class InputTrace {
public:
    InputTrace() = default;
    InputTrace(const InputTrace&) = delete;
    InputTrace& operator=(const InputTrace&) = delete;
    ~InputTrace();

    // Appends to the file from now on; the first line says what the keys
    // are read on. It records what is typed, so only a regular file of
    // the user's own is taken, never through a symbolic link, and it is
    // made readable by the user alone. Empty when open, else why not.
    std::string Open(const std::string& path, std::string_view heading);
    void Close();
    // When false, nothing is gathered for the trace at all.
    bool On() const { return Fd >= 0; }
    // A write that fails stops the trace; the reason stays here.
    void Record(std::string_view bytes, const std::vector<PcKey>& keys);
    const std::string& Failure() const { return Failed; }
    const std::string& Path() const { return Named; }

private:
    bool WriteLine(const std::string& line);
    int Fd = -1;
    std::string Named;
    std::string Failed;
};

}  // namespace quill
