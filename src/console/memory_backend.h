// The console backend of the tests: keys come from a script, time from a
// virtual clock, and nothing is shown anywhere; the cells are read straight
// from the console model.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace quill {

// Thrown when the program waits for a key the script does not hold.
struct ScriptEnded {};

struct MemoryBackend : ConsoleBackend {
    explicit MemoryBackend(std::uint16_t mode = ModeColour80) : Mode(mode) {}

    // Script: characters as typed, extended keys as 0 and a scan code, a
    // paste as the terminal's side hands it over (code page 437, CR the
    // line end), a mouse event on a cell of the console's screen.
    void Type(std::string_view chars);
    void Key(std::uint8_t ch);
    void Extended(std::uint8_t scan);
    void Paste(std::string_view text);
    void Mouse(MouseEvent event);
    // A press and its release.
    void Click(int column, int row, int button = 1);
    // The keyboard stays silent for this many timed waits before the next
    // key; a wait without a limit lasts through the whole silence.
    void Pause(int waits = 1);
    // Ctrl-Break arrives at this point of the script.
    void Break();
    // The display takes this size at this point of the script: the wait
    // there ends with WaitResult::Resized.
    void Resize(int columns, int rows);
    // Runs once the program waits at this point of the script, one action
    // a wait: how a test changes a file while the program waits for a key.
    void During(std::function<void()> action);
    bool ScriptDone() const { return Script.empty(); }

    std::uint16_t StartMode() override { return Mode; }
    ScreenSize DisplaySize() override { return Display; }
    void Show(const ScreenView& view) override;
    std::optional<InputEvent> PollInput() override;
    // A readable event_fd ends the wait at once, without time passing; it
    // is polled, never waited on.
    WaitResult WaitKey(int timeout_ms, int event_fd) override;
    void Sleep(int ms) override;
    void Bell() override { ++Bells; }
    bool TakeBreak() override;
    std::int64_t NowMs() override { return Now; }

    // The virtual clock in milliseconds and every Sleep, in order.
    std::int64_t Now = 0;
    std::vector<int> Sleeps;
    int Bells = 0;
    int Shows = 0;
    int TimedWaits = 0;
    int UntimedWaits = 0;
    // The display's size; Resize changes it as the script goes.
    ScreenSize Display;
    ScreenView LastShown;
    // A copy of the 80 x 25 cells in the middle of the display as the last
    // Show saw them: the PC's screen, or the middle of the canvas.
    ScreenBuffer ShownCells{};
    // And the whole display.
    std::vector<std::uint8_t> ShownDisplay;
    // Every Show's cells, in order, while KeepShown is set.
    bool KeepShown = false;
    std::vector<ScreenBuffer> ShownHistory;

    // Called with each key as the program takes it, before it acts on it:
    // the state it sees is the one the previous key left.
    std::function<void(PcKey)> OnKey;
    // Called with each Sleep as it begins: what changes while the program
    // delays.
    std::function<void(int)> OnSleep;

    // A timed wait with no key scripted (or a wait ended by the event
    // descriptor) after this many in a row ends the script, so an idle loop
    // cannot run for ever.
    int MaxSilentWaits = 200;

private:
    struct Step {
        enum Kind { Press, Silence, CtrlBreak, Action, NewSize } What;
        InputEvent Input;
        int Waits = 0;
        std::function<void()> Run = {};
        ScreenSize Size = {};
    };
    bool Release();  // moves a due break or silence forward; true if a key is next

    std::uint16_t Mode;
    std::deque<Step> Script;
    bool BreakPressed = false;
    int SilentWaits = 0;
};

}  // namespace quill
