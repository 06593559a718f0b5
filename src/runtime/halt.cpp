#include "runtime/halt.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string_view>
#include <utility>

namespace quill {

namespace {
// Global: every end of the run, a halt deep in any layer included, runs it.
std::vector<ExitRoutine>& Chain() {
    static std::vector<ExitRoutine> chain;
    return chain;
}
}  // namespace

void Halt(int code, std::vector<std::string> report) {
    throw RunHalted{code, std::move(report)};
}

void AddExitRoutine(ExitRoutine routine) { Chain().push_back(std::move(routine)); }

void RunExitRoutines() {
    while (!Chain().empty()) {
        ExitRoutine routine = std::move(Chain().back());
        Chain().pop_back();
        routine();
    }
}

namespace {

constexpr char Shown = '?';

// C0, DEL and C1: what a terminal may take as a command. A wide character
// is its Unicode code point in every locale glibc has.
constexpr bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string WithoutControls(std::string line) {
    std::string shown;
    shown.reserve(line.size());
    std::string_view rest = line;
    std::mbstate_t state{};
    while (!rest.empty()) {
        const auto byte = static_cast<unsigned char>(rest.front());
        // Every locale's charset holds ASCII as it is.
        if (byte < 0x80) {
            shown += IsControl(byte) ? Shown : static_cast<char>(byte);
            rest.remove_prefix(1);
            continue;
        }
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, rest.data(), rest.size(), &state);
        if (length == 0 || length > rest.size()) {
            // No character of the locale's: a terminal of an 8-bit charset,
            // or one that does not take the locale's, reads 80h-9Fh as C1.
            state = {};
            shown += IsControl(byte) ? Shown : static_cast<char>(byte);
            rest.remove_prefix(1);
            continue;
        }
        if (IsControl(static_cast<std::uint32_t>(wide)))
            shown += Shown;
        else
            shown.append(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return shown;
}

std::string ReportText(const std::vector<std::string>& report) {
    std::string text;
    for (const std::string& line : report) text += WithoutControls(line) + "\n";
    return text;
}

void WriteReport(const std::vector<std::string>& report) {
    std::fputs(ReportText(report).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace quill
