// Key reading with an idle routine, and the text helpers.
#include <gtest/gtest.h>

#include <vector>

#include "draw/key_reading.h"
#include "draw/text_helpers.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using KeyReading = ConsoleTest;

int idle_calls = 0;
std::vector<std::int64_t> idle_times;
MemoryBackend* clock_source = nullptr;

// An idle routine that shows something changing with time.
IdleAfter CountingIdle() {
    ++idle_calls;
    idle_times.push_back(clock_source->Now);
    return IdleAfter::CallAgainSoon;
}

// One that shows what only the keys change.
IdleAfter DrawOnce() {
    ++idle_calls;
    return IdleAfter::NextKey;
}

struct ExtendedCase {
    std::uint8_t Scan;
    KeyCode Code;
};

TEST_F(KeyReading, ExtendedKeysBecomeScanCodePlus256) {
    const std::vector<ExtendedCase> cases = {
        {0x13, Keys::AltR},  {0x22, Keys::AltG},   {0x24, Keys::AltJ},      {0x2E, Keys::AltC},
        {0x30, Keys::AltB},  {0x43, Keys::F9},     {0x44, Keys::F10},       {0x47, Keys::Home},
        {0x48, Keys::Up},    {0x49, Keys::PgUp},   {0x4B, Keys::Left},      {0x4D, Keys::Right},
        {0x4F, Keys::End},   {0x50, Keys::Down},   {0x51, Keys::PgDn},      {0x52, Keys::Ins},
        {0x53, Keys::Del},   {0x73, Keys::CtrlLeft}, {0x74, Keys::CtrlRight}, {0x77, Keys::CtrlHome},
        {0x85, 0x185},  // scan codes of 128 and above alike
    };
    for (const ExtendedCase& c : cases) Keys.Extended(c.Scan);
    for (const ExtendedCase& c : cases) EXPECT_EQ(ReadKeyIdle(NoIdle), c.Code) << "scan " << int(c.Scan);
}

TEST_F(KeyReading, PlainKeysAreTheirCharacter) {
    const std::vector<KeyCode> plain = {Keys::CtrlE, Keys::Backspace, Keys::Tab, Keys::Enter, Keys::CtrlT,
                                        Keys::CtrlU, Keys::CtrlW,     Keys::CtrlY, Keys::Esc, 'a', '~', 127};
    for (KeyCode key : plain) Keys.Key(key);
    for (KeyCode key : plain) EXPECT_EQ(ReadKeyIdle(NoIdle), key);
    // Every byte typed stays a character, apart from the extended key of
    // the same number: ñ (A4h) is not Alt-J, a keypad-typed C8h not Up.
    for (int byte = 128; byte < 256; ++byte) {
        Keys.Key(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(ReadKeyIdle(NoIdle), byte);
    }
    Keys.Key(0xA4);
    Keys.Extended(Scan::AltJ);
    EXPECT_EQ(ReadKeyIdle(NoIdle), 0xA4);
    EXPECT_EQ(ReadKeyIdle(NoIdle), Keys::AltJ);
}

TEST_F(KeyReading, AKeyAlreadyWaitingMeansNoIdleCall) {
    clock_source = &Keys;
    idle_calls = 0;
    Keys.Type("x");
    EXPECT_EQ(ReadKeyIdle(CountingIdle), 'x');
    EXPECT_EQ(idle_calls, 0);
    EXPECT_EQ(Keys.TimedWaits, 0);
}

TEST_F(KeyReading, WaitsBetweenIdleCallsInsteadOfSpinning) {
    clock_source = &Keys;
    idle_calls = 0;
    idle_times.clear();
    Keys.Pause(5);
    Keys.Extended(Scan::F10);
    EXPECT_EQ(ReadKeyIdle(CountingIdle), Keys::F10);
    // One idle call before each silent wait, none once the key is there.
    EXPECT_EQ(idle_calls, 5);
    EXPECT_EQ(Keys.TimedWaits, 5);
    EXPECT_GT(Keys.Now, 0);
    EXPECT_LE(Keys.Now, 5 * 50);
    for (std::size_t i = 1; i < idle_times.size(); ++i) {
        EXPECT_GT(idle_times[i], idle_times[i - 1]);
        EXPECT_LE(idle_times[i] - idle_times[i - 1], 50);
    }
    EXPECT_TRUE(Keys.Sleeps.empty());
}

// The wait sleeps until the key: no timed wait, and one call for a whole
// silence, once before each key that did not wait already.
TEST_F(KeyReading, AnIdleRoutineWithNothingMoreToDrawLetsTheWaitSleepUntilTheKey) {
    idle_calls = 0;
    Keys.Pause(150);
    Keys.Type("k");
    Keys.Pause(3);
    Keys.Extended(Scan::F10);
    EXPECT_EQ(ReadKeyIdle(DrawOnce), 'k');
    EXPECT_EQ(ReadKeyIdle(DrawOnce), Keys::F10);
    EXPECT_EQ(idle_calls, 2);
    EXPECT_EQ(Keys.TimedWaits, 0);
    EXPECT_EQ(Keys.UntimedWaits, 2);
    EXPECT_EQ(Keys.Now, 0);
}

TEST_F(KeyReading, IdleKeepsBeingCalledThroughALongSilence) {
    clock_source = &Keys;
    idle_calls = 0;
    Keys.Pause(150);
    Keys.Type("k");
    EXPECT_EQ(ReadKeyIdle(CountingIdle), 'k');
    EXPECT_EQ(idle_calls, 150);
}

TEST_F(KeyReading, WaitAnyKeyDropsOneWholeKey) {
    Keys.Pause(2);
    Keys.Extended(Scan::F1);
    Keys.Type("a");
    WaitAnyKey();
    EXPECT_EQ(ReadKeyIdle(NoIdle), 'a');
}

struct TextCase {
    Text Got;
    Text Expected;
};

void ExpectAll(const std::vector<TextCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].Got.str(), cases[i].Expected.str()) << "case " << i;
}

TEST(TextHelpers, PadRightNeverCuts) {
    ExpectAll({
        {PadRight("abc", 5), "abc  "},
        {PadRight("abcdef", 3), "abcdef"},
        {PadRight("abc", 0), "abc"},
        {PadRight("", 2), "  "},
        {PadRight("x", 300), "x" + Text(254, ' ')},  // stops at the longest text
    });
}

TEST(TextHelpers, TrimRightRemovesOnlyBlanks) {
    ExpectAll({
        {TrimRight("   "), ""},
        {TrimRight(""), ""},
        {TrimRight("a b  "), "a b"},
        {TrimRight("a\t"), "a\t"},
        {TrimRight(" a"), " a"},
    });
}

TEST(TextHelpers, UpperCaseMapsOnlyAToZ) {
    Text high;
    for (int ch = 128; ch < 256; ++ch) high += static_cast<std::uint8_t>(ch);
    ExpectAll({
        {UpperCase("abc xyz"), "ABC XYZ"},
        {UpperCase("09 !@`{[]} AZ"), "09 !@`{[]} AZ"},
        {UpperCase(high), high},
    });
}

TEST(TextHelpers, FillTextAndOverlay) {
    ExpectAll({
        {FillText(3, 0xB0), "\xB0\xB0\xB0"},
        {FillText(0, 'x'), ""},
        {Overlay("XY", "abcde", 2), "aXYde"},
        {Overlay("XYZ", "abcd", 3), "abXY"},
        {Overlay("", "abc", 1), "abc"},
        {Overlay("XY", "abc", 4), "abc"},
        {Overlay("XY", "abc", 1), "XYc"},
        {Overlay("XY", "", 1), ""},
    });
}

}  // namespace

}  // namespace quill
