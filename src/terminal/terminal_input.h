// The real terminal's keys, read through curses: the sequences it knows
// from the terminal's description and those it is taught, the Esc key and
// Alt (which terminals send as Esc and the key), Backspace by the line
// discipline's erase character, and the PC key each becomes; besides the
// keys, a bracketed paste whole, the mouse reports, and the terminal's
// answer whether it reports the mouse.
#pragma once

#include <cstdint>
#include <cwchar>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "terminal/terminal_trace.h"

namespace quill {

// How long after an Esc the next byte still counts as part of the key, in
// milliseconds: ESCDELAY where it is a number, as in every curses program,
// else its default (runtime/settings.h).
int EscapeDelayMs();

class TerminalInput {
public:
    // Once curses has the terminal. erase is the line discipline's erase
    // character; the trace may be off.
    void Start(std::uint8_t erase, int escape_delay_ms, InputTrace& trace);
    void Keypad(bool on);

    // A key read already, queued behind another.
    std::optional<InputEvent> TakeQueued();
    bool HasQueued() const { return !Queued.empty(); }
    void PutBack(InputEvent input) { Queued.push_front(std::move(input)); }

    // The next key (paste, mouse event) the terminal sent, past what
    // stands for none; none when nothing waits. Mouse events are on the
    // terminal's cells.
    std::optional<InputEvent> Read();

    // True once the terminal has answered that it reports the mouse in
    // xterm's SGR form (to the query the backend sends); clears it.
    bool TakeMouseAnswer();

private:
    // One thing read from curses: nothing, a character or a key code.
    struct Input {
        enum { None, Char, Code } Kind = None;
        wint_t Value = 0;
    };
    // What a byte sequence became: none, one key, or more (an Esc and a
    // key that has no Alt form; a character that takes several keys).
    struct Keys {
        std::optional<InputEvent> First = std::nullopt;
        std::vector<InputEvent> Then = {};  // queued behind First, in order
    };

    void LearnKeys();
    void Learn(int code, const std::string& bytes, PcKey key);
    Input ReadInput();
    Input ReadFollowUp();
    Keys AfterEscape();
    Keys ControlSequence(const std::u32string& params, char32_t final);
    Keys ReadPaste();
    Keys ReadNormalMouse();
    Keys KeyOf(Input input) const;
    std::string BytesOf(Input input) const;
    void Record(const Keys& keys);

    std::uint8_t Erase = 0;
    int EscapeDelay = 0;
    InputTrace* Trace = nullptr;
    std::map<int, PcKey> KeyCodes;
    // Codes curses gives for a single byte (Backspace): that byte typed.
    std::map<int, std::uint8_t> ByteCodes;
    // The bytes behind each code, for the trace.
    std::map<int, std::string> CodeBytes;
    std::deque<InputEvent> Queued;
    // The bytes of the key being read, while the trace is on.
    std::string Seen;
    bool MouseAnswered = false;
};

}  // namespace quill
