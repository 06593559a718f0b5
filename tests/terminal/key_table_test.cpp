// The tables that turn what terminals send into PC keys.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_table.h"

namespace quill {

namespace {

std::optional<PcKey> KeyOfSequence(std::string_view bytes) {
    for (const SequenceKey& entry : KnownKeySequences())
        if (entry.Bytes == bytes) return entry.Key;
    return std::nullopt;
}

std::optional<PcKey> KeyOfCapability(std::string_view name) {
    for (const CapabilityKey& entry : CapabilityKeys())
        if (entry.Capability == name) return entry.Key;
    return std::nullopt;
}

std::string Printable(std::string_view bytes) {
    std::string text;
    for (char ch : bytes) text += ch == '\033' ? std::string("\\e") : std::string(1, ch);
    return text;
}

// Curses cannot tell two keys apart when one's sequence starts the other's,
// and a sequence given twice would be taught twice.
TEST(KeySequences, NoneRepeatsOrStartsAnother) {
    const auto& sequences = KnownKeySequences();
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        for (std::size_t j = 0; j < sequences.size(); ++j) {
            if (i == j) continue;
            EXPECT_FALSE(sequences[j].Bytes.starts_with(sequences[i].Bytes))
                << Printable(sequences[i].Bytes) << " and " << Printable(sequences[j].Bytes);
        }
    }
}

struct SequenceCase {
    const char* Bytes;
    PcKey Key;
};

TEST(KeySequences, CommonTerminalsSendTheseKeys) {
    const SequenceCase cases[] = {
        // xterm and tmux
        {"\033[1;5D", {0, Scan::CtrlLeft}}, {"\033[1;5C", {0, Scan::CtrlRight}}, {"\033[1;5H", {0, Scan::CtrlHome}}, {"\033[1;5F", {0, Scan::CtrlEnd}},
        {"\033[5;5~", {0, Scan::CtrlPgUp}}, {"\033[6;5~", {0, Scan::CtrlPgDn}}, {"\033[1;2D", {0, Scan::Left}}, {"\033[1;3D", {0, Scan::AltLeft}},
        {"\033[1;5A", {0, Scan::CtrlUp}}, {"\033[3;5~", {0, Scan::CtrlDel}}, {"\033OA", {0, Scan::Up}},   {"\033[B", {0, Scan::Down}},
        {"\033OH", {0, Scan::Home}},    {"\033[F", {0, Scan::End}},    {"\033[2~", {0, Scan::Ins}},   {"\033[3~", {0, Scan::Del}},
        {"\033OP", {0, Scan::F1}},    {"\033[15~", {0, 0x3F}},  {"\033[20~", {0, Scan::F9}},  {"\033[21~", {0, Scan::F10}},
        {"\033[23~", {0, Scan::F11}},  {"\033[24~", {0, Scan::F12}},  {"\033[1;2P", {0, 0x54}}, {"\033[21;5~", {0, 0x67}},
        {"\033[24;3~", {0, 0x8C}}, {"\033[Z", {0, Scan::ShiftTab}},   {"\033OM", {13, 0}},      {"\033[127;5u", {0x7F, 0}},
        // rxvt
        {"\033Od", {0, Scan::CtrlLeft}}, {"\033Oc", {0, Scan::CtrlRight}}, {"\033[7^", {0, Scan::CtrlHome}}, {"\033[8^", {0, Scan::CtrlEnd}},
        {"\033[5^", {0, Scan::CtrlPgUp}}, {"\033[6^", {0, Scan::CtrlPgDn}}, {"\033[7~", {0, Scan::Home}}, {"\033[8~", {0, Scan::End}},
        {"\033[d", {0, Scan::Left}}, {"\033[11~", {0, Scan::F1}},
        // screen and the Linux console
        {"\033[1~", {0, Scan::Home}}, {"\033[4~", {0, Scan::End}}, {"\033[[A", {0, Scan::F1}}, {"\033[[E", {0, 0x3F}},
    };
    for (const SequenceCase& c : cases) EXPECT_EQ(KeyOfSequence(c.Bytes), c.Key) << Printable(c.Bytes);
}

TEST(KeyCapabilities, NamesTheKeysOfTheDescriptions) {
    const std::pair<const char*, PcKey> cases[] = {
        {"kcub1", {0, Scan::Left}}, {"kcuf1", {0, Scan::Right}}, {"kcuu1", {0, Scan::Up}}, {"kcud1", {0, Scan::Down}},
        {"khome", {0, Scan::Home}}, {"kend", {0, Scan::End}},  {"kpp", {0, Scan::PgUp}},   {"knp", {0, Scan::PgDn}},
        {"kich1", {0, Scan::Ins}}, {"kdch1", {0, Scan::Del}}, {"kcbt", {0, Scan::ShiftTab}},  {"kbs", {8, 0}},
        {"kf1", {0, Scan::F1}},   {"kf9", {0, Scan::F9}},   {"kf10", {0, Scan::F10}},  {"kf11", {0, Scan::F11}},
        {"kf12", {0, Scan::F12}},  {"kf13", {0, 0x54}},  {"kf25", {0, 0x5E}},  {"kf60", {0, 0x8C}},
        {"kLFT5", {0, Scan::CtrlLeft}}, {"kRIT5", {0, Scan::CtrlRight}}, {"kHOM5", {0, Scan::CtrlHome}}, {"kEND5", {0, Scan::CtrlEnd}},
        {"kNXT5", {0, Scan::CtrlPgDn}}, {"kPRV5", {0, Scan::CtrlPgUp}}, {"kUP5", {0, Scan::CtrlUp}},  {"kLFT3", {0, Scan::AltLeft}},
        {"kLFT", {0, Scan::Left}},  {"kHOM6", {0, Scan::CtrlHome}},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(KeyOfCapability(name), key) << name;
    std::set<std::string> names;
    for (const CapabilityKey& entry : CapabilityKeys()) EXPECT_TRUE(names.insert(entry.Capability).second) << entry.Capability;
}

// Characters as themselves or their code page byte; one the code page
// lacks as the keys of its plain form, or '?'; never no key at all.
TEST(TypedKeys, ControlsStayCharactersAndTheRestBecomesCp437) {
    using Keys = std::vector<PcKey>;
    const std::pair<char32_t, Keys> cases[] = {
        {U'a', {{'a', 0}}},       {U'~', {{'~', 0}}},        {U' ', {{' ', 0}}},   {13, {{13, 0}}},
        {9, {{9, 0}}},            {27, {{27, 0}}},           {1, {{1, 0}}},        {26, {{26, 0}}},
        {8, {{8, 0}}},            {0x7F, {{8, 0}}},          {0, {{0, 0x03}}},     {U'\u00E9', {{0x82, 0}}},
        {U'\u00F1', {{0xA4, 0}}}, {U'\u2554', {{0xC9, 0}}}, {U'\u00A0', {{0xFF, 0}}},
        {U'\u20AC', {{'E', 0}, {'U', 0}, {'R', 0}}},  // the euro sign is not in the code page
        {U'\u4E00', {{'?', 0}}},
        // The smiling face is the picture of 01h, a display code in a node
        // message: typed, it is no longer that byte.
        {U'\u263A', {{':', 0}, {')', 0}}},
    };
    for (const auto& [ch, keys] : cases) EXPECT_EQ(TypedKey(ch), keys) << static_cast<unsigned>(ch);
}

// The erase character is Backspace; the other of ^H and DEL is
// Ctrl-Backspace; without one of the two as erase character both are
// Backspace. Nothing else changes with it.
TEST(TypedKeys, TheEraseCharacterPicksBackspace) {
    struct EraseCase {
        std::uint8_t Erase;
        char32_t Typed;
        PcKey Key;
    };
    const EraseCase cases[] = {
        {0x7F, 0x7F, {8, 0}}, {0x7F, 0x08, CtrlBackspace}, {0x08, 0x08, {8, 0}}, {0x08, 0x7F, CtrlBackspace},
        {0x00, 0x08, {8, 0}}, {0x00, 0x7F, {8, 0}},        {0x15, 0x08, {8, 0}}, {0x15, 0x7F, {8, 0}},
        {0x7F, U'a', {'a', 0}}, {0x08, 0x15, {0x15, 0}},    {0x7F, 0, {0, 0x03}},
    };
    for (const EraseCase& c : cases)
        EXPECT_EQ(TypedKey(c.Typed, c.Erase), std::vector<PcKey>{c.Key}) << "erase " << int(c.Erase) << ", typed " << int(c.Typed);
}

TEST(AltKeys, LettersAndDigitsGiveTheirKeysScanCodes) {
    // The PC keyboard's rows: each letter's scan code follows the one before.
    const std::pair<std::string_view, std::uint8_t> rows[] = {{"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};
    for (const auto& [letters, first] : rows)
        for (std::size_t i = 0; i < letters.size(); ++i) {
            auto scan = static_cast<std::uint8_t>(first + i);
            EXPECT_EQ(AltKey(static_cast<char32_t>(letters[i])), ExtendedKey(scan)) << letters[i];
            EXPECT_EQ(AltKey(static_cast<char32_t>(letters[i] - 'a' + 'A')), ExtendedKey(scan)) << letters[i];
        }
    std::string_view digits = "1234567890";
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(AltKey(static_cast<char32_t>(digits[i])), ExtendedKey(static_cast<std::uint8_t>(0x78 + i)));
    EXPECT_EQ(AltKey(U'-'), ExtendedKey(0x82));
    EXPECT_EQ(AltKey(0x7F), ExtendedKey(0x0E));
    EXPECT_EQ(AltKey(U'!'), std::nullopt);
    EXPECT_EQ(AltKey(27), std::nullopt);
    EXPECT_EQ(AltKey(U'\u00E9'), std::nullopt);
}

TEST(AltKeys, EditingAndFunctionKeysHaveAltForms) {
    EXPECT_EQ(AltOf(ExtendedKey(0x4B)), ExtendedKey(0x9B));
    EXPECT_EQ(AltOf(ExtendedKey(0x47)), ExtendedKey(0x97));
    EXPECT_EQ(AltOf(ExtendedKey(0x51)), ExtendedKey(0xA1));
    EXPECT_EQ(AltOf(ExtendedKey(0x3B)), ExtendedKey(0x68));
    EXPECT_EQ(AltOf(ExtendedKey(0x86)), ExtendedKey(0x8C));
    EXPECT_EQ(AltOf(ExtendedKey(0x73)), std::nullopt);
    EXPECT_EQ(AltOf(PcKey{8, 0}), ExtendedKey(0x0E));
    EXPECT_EQ(AltOf(PcKey{13, 0}), ExtendedKey(0x1C));
    EXPECT_EQ(AltOf(PcKey{'!', 0}), std::nullopt);
}

}  // namespace

}  // namespace quill
