#include "terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cwchar>
#include <string_view>
#include <utility>

#include <curses.h>

#include "terminal/input_decode.h"
#include "terminal/key_table.h"
#include "terminal/terminal_paint.h"
#include "terminal/terminal_signals.h"
#include "runtime/faults.h"
#include "runtime/settings.h"

namespace quill {

namespace {

// Codes for the sequences this file teaches curses, above its own.
constexpr int FirstOwnKeyCode = 0x3000;

const InputEvent EscKey{PcKey{27, 0}};

// The byte that ends a control sequence after ESC [.
bool IsFinalByte(wint_t ch) { return ch >= 0x40 && ch <= 0x7E; }

// A paste arrives in one go or in quick parts; a pause longer than this
// inside one means its end was lost, and it ends there.
constexpr int PasteGapMs = 1000;
// What ends a bracketed paste.
constexpr std::u32string_view PasteEnd = U"\033[201~";

std::vector<InputEvent> EventsOf(const std::vector<PcKey>& keys) {
    return std::vector<InputEvent>(keys.begin(), keys.end());
}

}  // namespace

int EscapeDelayMs() { return SettingNumber("ESCDELAY"); }

void TerminalInput::Start(std::uint8_t erase, int escape_delay_ms, InputTrace& trace) {
    Erase = erase;
    EscapeDelay = escape_delay_ms;
    Trace = &trace;
    // Curses waits this long after an Esc for the rest of a sequence; the
    // wait is the whole of the Esc timeout.
    set_escdelay(EscapeDelay);
    LearnKeys();
}

void TerminalInput::Keypad(bool on) { keypad(stdscr, on ? TRUE : FALSE); }

// Curses knows the keys its terminal description names; the sequences of
// the common terminals that the description lacks are taught to it.
void TerminalInput::LearnKeys() {
    // Mouse reports are read here, in either form; curses would take their
    // start for a key of its own and leave the rest to be typed.
    if (const char* mouse = Capability("kmous"); mouse != nullptr) define_key(mouse, 0);
    for (const CapabilityKey& entry : CapabilityKeys()) {
        const char* bytes = Capability(entry.Capability.c_str());
        if (bytes == nullptr) continue;
        if (int code = key_defined(bytes); code > 0) Learn(code, bytes, entry.Key);
    }
    int next_code = FirstOwnKeyCode;
    for (const SequenceKey& entry : KnownKeySequences()) {
        int code = key_defined(entry.Bytes.c_str());
        if (code == 0) {
            code = next_code++;
            if (define_key(entry.Bytes.c_str(), code) != OK) continue;
        }
        if (code > 0) Learn(code, entry.Bytes, entry.Key);
    }
}

void TerminalInput::Learn(int code, const std::string& bytes, PcKey key) {
    if (bytes.size() == 1)
        ByteCodes.emplace(code, static_cast<std::uint8_t>(bytes[0]));
    else
        KeyCodes.emplace(code, key);
    CodeBytes.emplace(code, bytes);
}

std::optional<InputEvent> TerminalInput::TakeQueued() {
    if (Queued.empty()) return std::nullopt;
    InputEvent input = std::move(Queued.front());
    Queued.pop_front();
    return input;
}

bool TerminalInput::TakeMouseAnswer() { return std::exchange(MouseAnswered, false); }

TerminalInput::Input TerminalInput::ReadInput() {
    wint_t value = 0;
    Input input;
    switch (wget_wch(stdscr, &value)) {
    case OK: input = {Input::Char, value}; break;
    case KEY_CODE_YES: input = {Input::Code, value}; break;
    default: return {};
    }
    if (Trace->On()) Seen += BytesOf(input);
    return input;
}

// The rest of a sequence may still be on its way; it gets the Esc timeout.
TerminalInput::Input TerminalInput::ReadFollowUp() {
    Input input = ReadInput();
    if (input.Kind != Input::None) return input;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (PollFds(&fd, 1, EscapeDelay) <= 0) return {};
    return ReadInput();
}

TerminalInput::Keys TerminalInput::KeyOf(Input input) const {
    switch (input.Kind) {
    case Input::None: return {};
    case Input::Char: {
        // A character the code page lacks may take several keys (€ is E U R).
        std::vector<InputEvent> typed = EventsOf(TypedKey(static_cast<char32_t>(input.Value), Erase));
        return {typed.front(), {typed.begin() + 1, typed.end()}};
    }
    case Input::Code: {
        int code = static_cast<int>(input.Value);
        if (code == KEY_RESIZE) {
            RequestResize();
            return {};
        }
        if (auto byte = ByteCodes.find(code); byte != ByteCodes.end())
            return {InputEvent{TypedKey(byte->second, Erase).front()}};
        if (auto found = KeyCodes.find(code); found != KeyCodes.end()) return {InputEvent{found->second}};
        return {};
    }
    }
    return {};
}

std::optional<InputEvent> TerminalInput::Read() {
    for (;;) {
        Seen.clear();
        Input input = ReadInput();
        if (input.Kind == Input::None) return std::nullopt;
        Keys keys = input.Kind == Input::Char && input.Value == 27 ? AfterEscape() : KeyOf(input);
        Record(keys);
        Queued.insert(Queued.end(), keys.Then.begin(), keys.Then.end());
        if (keys.First) return keys.First;
    }
}

// Esc alone, Alt with a key, or the start of a sequence curses does not
// know, which is dropped whole rather than typed as characters. Curses has
// waited the Esc timeout already: what follows is read without a wait.
TerminalInput::Keys TerminalInput::AfterEscape() {
    Input next = ReadInput();
    if (next.Kind == Input::None) return {EscKey};
    if (next.Kind == Input::Code) {
        std::optional<InputEvent> key = KeyOf(next).First;
        if (!key) return {EscKey};
        if (std::optional<PcKey> alt = AltOf(key->Key)) return {InputEvent{*alt}};
        return {EscKey, {*key}};
    }
    if (next.Value == '[' || next.Value == 'O') {
        Input rest = ReadInput();
        if (rest.Kind == Input::None) {
            if (std::optional<PcKey> alt = AltKey(next.Value)) return {InputEvent{*alt}};
            return {};
        }
        // ESC O takes one byte; ESC [ runs to its final byte.
        if (next.Value == 'O') return {};
        std::u32string params;
        while (rest.Kind == Input::Char && !IsFinalByte(rest.Value)) {
            params += static_cast<char32_t>(rest.Value);
            rest = ReadFollowUp();
        }
        if (rest.Kind != Input::Char) return {};
        return ControlSequence(params, static_cast<char32_t>(rest.Value));
    }
    if (std::optional<PcKey> alt = AltKey(next.Value)) return {InputEvent{*alt}};
    Keys typed = KeyOf(next);
    typed.Then.insert(typed.Then.begin(), *typed.First);
    return {EscKey, typed.Then};
}

// The sequences that are not keys: a paste's start, the mouse reports, the
// answer to the query whether the terminal reports the mouse in SGR form
// (ESC [ ? 1006 ; n $ y: 1 on, 2 off, either known). Anything else is
// dropped whole rather than typed as characters.
TerminalInput::Keys TerminalInput::ControlSequence(const std::u32string& params, char32_t final) {
    if (final == U'~' && params == U"200") return ReadPaste();
    if (final == U'M' && params.empty()) return ReadNormalMouse();
    if (std::optional<MouseEvent> mouse = SgrMouseReport(params, final)) return {MouseInput(*mouse)};
    if (final == U'y' && (params == U"?1006;1$" || params == U"?1006;2$")) MouseAnswered = true;
    return {};
}

// Everything up to the paste's end is text, whatever it holds; a key
// sequence curses finds inside it is a control, and goes.
TerminalInput::Keys TerminalInput::ReadPaste() {
    std::u32string chars;
    std::size_t matched = 0;  // of PasteEnd
    for (;;) {
        Input input = ReadInput();
        if (input.Kind == Input::None) {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            if (PollFds(&fd, 1, PasteGapMs) <= 0) break;
            continue;
        }
        if (input.Kind == Input::Code) {
            KeyOf(input);  // a resize is still heard
            matched = 0;
            continue;
        }
        const auto ch = static_cast<char32_t>(input.Value);
        if (ch == PasteEnd[matched]) {
            if (++matched == PasteEnd.size()) break;
            continue;
        }
        // What looked like the end is text after all.
        if (matched > 0 && chars.size() < MaxPasteChars) chars += PasteEnd.substr(0, matched);
        matched = ch == PasteEnd[0] ? 1 : 0;
        if (matched == 0 && chars.size() < MaxPasteChars) chars += ch;
    }
    if (Trace->On()) Seen = "\033[200~<" + std::to_string(chars.size()) + " characters>\033[201~";
    return {PasteEvent(DecodePaste(chars))};
}

// The older form: three bytes follow, whatever they are.
TerminalInput::Keys TerminalInput::ReadNormalMouse() {
    char32_t x10[3] = {};
    for (char32_t& byte : x10) {
        Input input = ReadFollowUp();
        if (input.Kind != Input::Char) return {};
        byte = static_cast<char32_t>(input.Value);
    }
    if (std::optional<MouseEvent> mouse = NormalMouseReport(x10)) return {MouseInput(*mouse)};
    return {};
}

std::string TerminalInput::BytesOf(Input input) const {
    if (input.Kind == Input::Char) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(input.Value), &state);
        return length == static_cast<std::size_t>(-1) ? "?" : std::string(bytes, length);
    }
    int code = static_cast<int>(input.Value);
    if (auto found = CodeBytes.find(code); found != CodeBytes.end()) return found->second;
    if (code == KEY_RESIZE) return {};
    // A key of the description that has no PC key: its name says which.
    const char* name = keyname(code);
    return std::string("<") + (name != nullptr ? name : "?") + ">";
}

void TerminalInput::Record(const Keys& keys) {
    if (!Trace->On() || Seen.empty()) return;
    std::vector<PcKey> became;
    if (keys.First) became.push_back(keys.First->Key);
    for (const InputEvent& then : keys.Then) became.push_back(then.Key);
    Trace->Record(Seen, became);
}

}  // namespace quill
