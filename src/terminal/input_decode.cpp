#include "terminal/input_decode.h"

#include <array>

#include "runtime/code_page.h"

namespace quill {

namespace {

constexpr char32_t Tab = U'\t', Cr = U'\r', Lf = U'\n';
constexpr int TabStop = 8;

bool IsControl(char32_t ch) { return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0); }

// The bits of a report's button byte.
constexpr int ButtonBits = 3, MotionBit = 32, WheelBit = 64, HighButtonBit = 128;
constexpr int ReleaseOfNormalForm = 3;

// The event a button byte stands for, pressed or released as the final
// byte says; none for motion, a sideways wheel and buttons beyond three.
std::optional<MouseEvent> EventOf(int code, bool released, int column, int row) {
    if (code < 0 || column < 1 || row < 1 || (code & (MotionBit | HighButtonBit)) != 0) return std::nullopt;
    const int button = code & ButtonBits;
    MouseEvent event{MouseEvent::Action::Press, button + 1, column, row};
    if ((code & WheelBit) != 0) {
        if (button > 1) return std::nullopt;
        event.What = button == 0 ? MouseEvent::Action::WheelUp : MouseEvent::Action::WheelDown;
        event.Button = 0;
        return event;
    }
    if (button == ReleaseOfNormalForm) {
        event.What = MouseEvent::Action::Release;
        event.Button = 0;
        return event;
    }
    if (released) event.What = MouseEvent::Action::Release;
    return event;
}

// "12" as 12; none for anything but digits, or too many of them.
std::optional<int> Number(std::u32string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int value = 0;
    for (char32_t ch : digits) {
        if (ch < U'0' || ch > U'9') return std::nullopt;
        value = value * 10 + static_cast<int>(ch - U'0');
    }
    return value;
}

}  // namespace

std::string DecodePaste(std::u32string_view chars) {
    std::string text;
    int column = 0;  // within the line, from 0
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t ch = chars[i];
        if (ch == Cr || ch == Lf) {
            if (ch == Cr && i + 1 < chars.size() && chars[i + 1] == Lf) ++i;
            text += '\r';
            column = 0;
        } else if (ch == Tab) {
            const int blanks = TabStop - column % TabStop;
            text.append(static_cast<std::size_t>(blanks), ' ');
            column += blanks;
        } else if (!IsControl(ch)) {
            const std::string bytes = Cp437FromCharacter(ch);
            text += bytes;
            column += static_cast<int>(bytes.size());
        }
    }
    return text;
}

std::optional<MouseEvent> SgrMouseReport(std::u32string_view params, char32_t final) {
    if ((final != U'M' && final != U'm') || params.empty() || params[0] != U'<') return std::nullopt;
    std::array<int, 3> values{};
    std::u32string_view rest = params.substr(1);
    for (std::size_t n = 0; n < values.size(); ++n) {
        const std::size_t semicolon = rest.find(U';');
        if ((n + 1 < values.size()) == (semicolon == std::u32string_view::npos)) return std::nullopt;
        std::optional<int> value = Number(rest.substr(0, semicolon));
        if (!value) return std::nullopt;
        values[n] = *value;
        rest = semicolon == std::u32string_view::npos ? std::u32string_view() : rest.substr(semicolon + 1);
    }
    return EventOf(values[0], final == U'm', values[1], values[2]);
}

std::optional<MouseEvent> NormalMouseReport(const char32_t (&x10)[3]) {
    // Each byte is its value plus 32; past 223 the form cannot say it.
    auto value = [](char32_t byte) { return byte >= 32 && byte < 256 ? static_cast<int>(byte) - 32 : -1; };
    return EventOf(value(x10[0]), false, value(x10[1]), value(x10[2]));
}

}  // namespace quill
