/*
 * Plays a scripted keyboard and a virtual clock to the console and keeps what it shows, so that a
 * run needs no real waiting. The script calls append steps to one queue, and a step takes effect
 * once those before it are gone. WaitKey works through resizes, actions and silences, PollInput
 * takes the key presses, and Release, which Sleep and TakeBreak call too, turns a break into
 * BreakPressed.
 */
#include "console/memory_backend.h"

#include <poll.h>

#include <cstring>
#include <utility>

namespace quill {

void MemoryBackend::Type(std::string_view chars) {
    for (char ch : chars) Key(static_cast<std::uint8_t>(ch));
}

void MemoryBackend::Key(std::uint8_t ch) { Script.push_back({Step::Press, {PcKey{ch, 0}}, 0, {}}); }

void MemoryBackend::Extended(std::uint8_t scan) { Script.push_back({Step::Press, {PcKey{0, scan}}, 0, {}}); }

void MemoryBackend::Paste(std::string_view text) {
    Script.push_back({Step::Press, PasteEvent(std::string(text)), 0, {}});
}

void MemoryBackend::Mouse(MouseEvent event) { Script.push_back({Step::Press, MouseInput(event), 0, {}}); }

void MemoryBackend::Click(int column, int row, int button) {
    Mouse({MouseEvent::Action::Press, button, column, row});
    Mouse({MouseEvent::Action::Release, button, column, row});
}

void MemoryBackend::Pause(int waits) { Script.push_back({Step::Silence, {}, waits, {}}); }

void MemoryBackend::Break() { Script.push_back({Step::CtrlBreak, {}, 0, {}}); }

void MemoryBackend::During(std::function<void()> action) {
    Script.push_back({Step::Action, {}, 0, std::move(action)});
}

void MemoryBackend::Resize(int columns, int rows) { Script.push_back({Step::NewSize, {}, 0, {}, {columns, rows}}); }

void MemoryBackend::Show(const ScreenView& view) {
    ++Shows;
    LastShown = view;
    const std::size_t bytes = static_cast<std::size_t>(view.Columns * view.Rows * 2);
    ShownDisplay.assign(view.Cells, view.Cells + bytes);
    // The middle of the display: 100 x 31 gives left 10 and top 3. A display smaller than 80 x 25
    // would make the copy read outside its cells.
    const int left = (view.Columns - ScreenCols) / 2, top = (view.Rows - ScreenRows) / 2;
    for (int row = 0; row < ScreenRows; ++row)
        std::memcpy(&ShownCells[static_cast<std::size_t>(row * RowBytes)],
                    view.Cells + (static_cast<std::size_t>((top + row) * view.Columns + left)) * 2, RowBytes);
    if (KeepShown) ShownHistory.push_back(ShownCells);
}

// Several breaks in a row merge into the one flag. A silence, action or resize in front stays
// there and holds back the keys behind it.
bool MemoryBackend::Release() {
    while (!Script.empty() && Script.front().What == Step::CtrlBreak) {
        BreakPressed = true;
        Script.pop_front();
    }
    return !Script.empty() && Script.front().What == Step::Press;
}

std::optional<InputEvent> MemoryBackend::PollInput() {
    if (!Release()) return std::nullopt;
    InputEvent input = std::move(Script.front().Input);
    Script.pop_front();
    SilentWaits = 0;
    if (OnKey) OnKey(input.Key);
    return input;
}

WaitResult MemoryBackend::WaitKey(int timeout_ms, int event_fd) {
    if (!Script.empty() && Script.front().What == Step::NewSize) {
        Display = Script.front().Size;
        Script.pop_front();
        return WaitResult::Resized;
    }
    // One action a wait: what it changed is seen before the next one runs.
    if (!Script.empty() && Script.front().What == Step::Action) {
        // Off the script before it runs, so that an action which itself waits does not meet itself
        // again.
        std::function<void()> action = std::move(Script.front().Run);
        Script.pop_front();
        action();
    }
    // A key in front wins over a pending break. The flag stays set here, so later waits give Break
    // until TakeBreak clears it.
    if (Release()) return WaitResult::Key;
    if (BreakPressed) return WaitResult::Break;
    if (event_fd >= 0) {
        pollfd watched{event_fd, POLLIN, 0};
        // Counted as silence: a descriptor left readable cannot spin for ever.
        if (::poll(&watched, 1, 0) > 0) {
            if (++SilentWaits > MaxSilentWaits) throw ScriptEnded{};
            return WaitResult::Event;
        }
    }
    if (timeout_ms < 0 && Script.empty()) throw ScriptEnded{};
    // A wait without a limit lasts through a silence, up to the key or the
    // action after it; the next wait runs an action.
    if (timeout_ms < 0) {
        ++UntimedWaits;
        while (!Script.empty() && Script.front().What == Step::Silence) Script.pop_front();
        if (Release()) return WaitResult::Key;
        if (BreakPressed) return WaitResult::Break;
        if (Script.empty()) throw ScriptEnded{};
        return WaitResult::TimedOut;
    }
    ++TimedWaits;
    Now += timeout_ms;
    if (!Script.empty()) {
        // A silence step: one wait used up. An action waits for the next.
        Step& next = Script.front();
        // With Pause(2) before a key, the first timed wait leaves Waits at 1 and gives TimedOut;
        // the second drops the step and gives Key, the clock having moved by the full timeout both
        // times.
        if (next.What == Step::Silence && --next.Waits <= 0) Script.pop_front();
        return Release() ? WaitResult::Key : WaitResult::TimedOut;
    }
    // PollInput alone resets this count; at the default limit the 201st silent wait throws.
    if (++SilentWaits > MaxSilentWaits) throw ScriptEnded{};
    return WaitResult::TimedOut;
}

void MemoryBackend::Sleep(int ms) {
    if (OnSleep) OnSleep(ms);
    Sleeps.push_back(ms);
    Now += ms;
    // Only for a break that is due; actions and silences wait for WaitKey.
    Release();
}

bool MemoryBackend::TakeBreak() {
    Release();
    bool pressed = BreakPressed;
    BreakPressed = false;
    return pressed;
}

}  // namespace quill
