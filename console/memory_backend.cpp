#include "console/memory_backend.h"

#include <poll.h>

#include <utility>

namespace quill {

void MemoryBackend::Type(std::string_view chars) {
    for (char ch : chars) Key(static_cast<std::uint8_t>(ch));
}

void MemoryBackend::Key(std::uint8_t ch) { Script.push_back({Step::Press, PcKey{ch, 0}, 0, {}}); }

void MemoryBackend::Extended(std::uint8_t scan) { Script.push_back({Step::Press, PcKey{0, scan}, 0, {}}); }

void MemoryBackend::Pause(int waits) { Script.push_back({Step::Silence, PcKey{}, waits, {}}); }

void MemoryBackend::Break() { Script.push_back({Step::CtrlBreak, PcKey{}, 0, {}}); }

void MemoryBackend::During(std::function<void()> action) {
    Script.push_back({Step::Action, PcKey{}, 0, std::move(action)});
}

void MemoryBackend::Show(const ScreenView& view) {
    ++Shows;
    LastShown = view;
    ShownCells = *view.Cells;
    if (KeepShown) ShownHistory.push_back(ShownCells);
}

bool MemoryBackend::Release() {
    while (!Script.empty() && Script.front().What == Step::CtrlBreak) {
        BreakPressed = true;
        Script.pop_front();
    }
    return !Script.empty() && Script.front().What == Step::Press;
}

std::optional<PcKey> MemoryBackend::PollKey() {
    if (!Release()) return std::nullopt;
    PcKey key = Script.front().Key;
    Script.pop_front();
    SilentWaits = 0;
    if (OnKey) OnKey(key);
    return key;
}

WaitResult MemoryBackend::WaitKey(int timeout_ms, int event_fd) {
    // One action a wait: what it changed is seen before the next one runs.
    if (!Script.empty() && Script.front().What == Step::Action) {
        std::function<void()> action = std::move(Script.front().Run);
        Script.pop_front();
        action();
    }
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
        if (next.What == Step::Silence && --next.Waits <= 0) Script.pop_front();
        return Release() ? WaitResult::Key : WaitResult::TimedOut;
    }
    if (++SilentWaits > MaxSilentWaits) throw ScriptEnded{};
    return WaitResult::TimedOut;
}

void MemoryBackend::Sleep(int ms) {
    if (OnSleep) OnSleep(ms);
    Sleeps.push_back(ms);
    Now += ms;
    Release();
}

bool MemoryBackend::TakeBreak() {
    Release();
    bool pressed = BreakPressed;
    BreakPressed = false;
    return pressed;
}

}  // namespace quill
