#include "console/memory_backend.h"

namespace quill {

void MemoryBackend::Type(std::string_view chars) {
    for (char ch : chars) Key(static_cast<std::uint8_t>(ch));
}

void MemoryBackend::Key(std::uint8_t ch) { Script.push_back({Step::Press, PcKey{ch, 0}, 0}); }

void MemoryBackend::Extended(std::uint8_t scan) { Script.push_back({Step::Press, PcKey{0, scan}, 0}); }

void MemoryBackend::Pause(int waits) { Script.push_back({Step::Silence, PcKey{}, waits}); }

void MemoryBackend::Break() { Script.push_back({Step::CtrlBreak, PcKey{}, 0}); }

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
    return key;
}

WaitResult MemoryBackend::WaitKey(int timeout_ms) {
    if (Release()) return WaitResult::Key;
    if (BreakPressed) return WaitResult::Break;
    if (timeout_ms < 0 && Script.empty()) throw ScriptEnded{};
    // A wait without a limit lasts until the key after the silence.
    if (timeout_ms < 0) {
        ++UntimedWaits;
        while (!Release() && !BreakPressed && !Script.empty()) Script.pop_front();
        if (Release()) return WaitResult::Key;
        if (BreakPressed) return WaitResult::Break;
        throw ScriptEnded{};
    }
    if (timeout_ms >= 0) {
        ++TimedWaits;
        Now += timeout_ms;
    }
    if (!Script.empty()) {
        // A silence step: one wait used up.
        if (--Script.front().Waits <= 0) Script.pop_front();
        return Release() ? WaitResult::Key : WaitResult::TimedOut;
    }
    if (++SilentWaits > MaxSilentWaits) throw ScriptEnded{};
    return WaitResult::TimedOut;
}

void MemoryBackend::Sleep(int ms) {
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
