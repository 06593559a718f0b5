#include "console/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cwchar>

#include <curses.h>

#include "console/key_table.h"
#include "console/terminal_paint.h"
#include "console/terminal_signals.h"
#include "runtime/environment.h"
#include "runtime/faults.h"

namespace quill {

namespace {

constexpr int DefaultEscapeDelayMs = 25;

// Codes for the sequences this file teaches curses, above its own.
constexpr int FirstOwnKeyCode = 0x3000;

constexpr PcKey EscKey{27, 0};

// The byte that ends a control sequence after ESC [.
bool IsFinalByte(wint_t ch) { return ch >= 0x40 && ch <= 0x7E; }

}  // namespace

int EscapeDelayMs() {
    std::string value = GetEnvironment("ESCDELAY").str();
    int ms = -1;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || ms < 0)
        return DefaultEscapeDelayMs;
    return ms;
}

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

std::optional<PcKey> TerminalInput::TakeQueued() {
    if (Queued.empty()) return std::nullopt;
    PcKey key = Queued.front();
    Queued.pop_front();
    return key;
}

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
        std::vector<PcKey> typed = TypedKey(static_cast<char32_t>(input.Value), Erase);
        return {typed.front(), {typed.begin() + 1, typed.end()}};
    }
    case Input::Code: {
        int code = static_cast<int>(input.Value);
        if (code == KEY_RESIZE) {
            RequestResize();
            return {};
        }
        if (auto byte = ByteCodes.find(code); byte != ByteCodes.end()) return {TypedKey(byte->second, Erase).front()};
        if (auto found = KeyCodes.find(code); found != KeyCodes.end()) return {found->second};
        return {};
    }
    }
    return {};
}

std::optional<PcKey> TerminalInput::Read() {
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
        std::optional<PcKey> key = KeyOf(next).First;
        if (!key) return {EscKey};
        if (std::optional<PcKey> alt = AltOf(*key)) return {alt};
        return {EscKey, {*key}};
    }
    if (next.Value == '[' || next.Value == 'O') {
        Input rest = ReadInput();
        if (rest.Kind == Input::None) return {AltKey(next.Value)};
        // ESC O takes one byte; ESC [ runs to its final byte.
        while (next.Value == '[' && rest.Kind == Input::Char && !IsFinalByte(rest.Value)) rest = ReadFollowUp();
        return {};
    }
    if (std::optional<PcKey> alt = AltKey(next.Value)) return {alt};
    Keys typed = KeyOf(next);
    typed.Then.insert(typed.Then.begin(), *typed.First);
    return {EscKey, typed.Then};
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
    if (keys.First) became.push_back(*keys.First);
    became.insert(became.end(), keys.Then.begin(), keys.Then.end());
    Trace->Record(Seen, became);
}

}  // namespace quill
