#include "terminal/key_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "console/cp437.h"

namespace quill {

namespace {

// A key of the editing block with its PC codes and the ways terminals send
// it. xterm adds a modifier to its plain form (ESC [1;5D, ESC [5;5~); rxvt
// has forms of its own for Ctrl and Shift.
struct NavigationKey {
    std::string_view Name;        // the stem of the extended capability names
    std::string_view Capability;  // the standard capability of the plain key
    std::string_view XtermHead;   // ESC [ then this, ';', the modifier, XtermTail
    char XtermTail;
    std::array<std::string_view, 4> Plain;  // the unmodified forms
    std::string_view RxvtCtrl, RxvtShift;
    std::uint8_t PlainScan, CtrlScan, AltScan;
};

constexpr NavigationKey Navigation[] = {
    {"UP", "kcuu1", "1", 'A', {"\033[A", "\033OA"}, "\033Oa", "\033[a", Scan::Up, Scan::CtrlUp, Scan::AltUp},
    {"DN", "kcud1", "1", 'B', {"\033[B", "\033OB"}, "\033Ob", "\033[b", Scan::Down, Scan::CtrlDown, Scan::AltDown},
    {"RIT", "kcuf1", "1", 'C', {"\033[C", "\033OC"}, "\033Oc", "\033[c", Scan::Right, Scan::CtrlRight, Scan::AltRight},
    {"LFT", "kcub1", "1", 'D', {"\033[D", "\033OD"}, "\033Od", "\033[d", Scan::Left, Scan::CtrlLeft, Scan::AltLeft},
    {"HOM", "khome", "1", 'H', {"\033[H", "\033OH", "\033[1~", "\033[7~"}, "\033[7^", "\033[7$", Scan::Home,
     Scan::CtrlHome, Scan::AltHome},
    {"END", "kend", "1", 'F', {"\033[F", "\033OF", "\033[4~", "\033[8~"}, "\033[8^", "\033[8$", Scan::End,
     Scan::CtrlEnd, Scan::AltEnd},
    {"IC", "kich1", "2", '~', {"\033[2~"}, "\033[2^", "\033[2$", Scan::Ins, Scan::CtrlIns, Scan::AltIns},
    {"DC", "kdch1", "3", '~', {"\033[3~"}, "\033[3^", "\033[3$", Scan::Del, Scan::CtrlDel, Scan::AltDel},
    {"PRV", "kpp", "5", '~', {"\033[5~"}, "\033[5^", "\033[5$", Scan::PgUp, Scan::CtrlPgUp, Scan::AltPgUp},
    {"NXT", "knp", "6", '~', {"\033[6~"}, "\033[6^", "\033[6$", Scan::PgDn, Scan::CtrlPgDn, Scan::AltPgDn},
};

// F1-F12 in order: xterm's plain form, its modified form (ESC [ head ; m
// tail), and the forms of rxvt and the Linux console.
struct FunctionKey {
    std::string_view Xterm;
    std::string_view XtermHead;
    char XtermTail;
    std::string_view Rxvt, Linux;
};

constexpr FunctionKey Functions[] = {
    {"\033OP", "1", 'P', "\033[11~", "\033[[A"},
    {"\033OQ", "1", 'Q', "\033[12~", "\033[[B"},
    {"\033OR", "1", 'R', "\033[13~", "\033[[C"},
    {"\033OS", "1", 'S', "\033[14~", "\033[[D"},
    {"\033[15~", "15", '~', "", "\033[[E"},
    {"\033[17~", "17", '~', "", ""},
    {"\033[18~", "18", '~', "", ""},
    {"\033[19~", "19", '~', "", ""},
    {"\033[20~", "20", '~', "", ""},
    {"\033[21~", "21", '~', "", ""},
    {"\033[23~", "23", '~', "", ""},
    {"\033[24~", "24", '~', "", ""},
};

enum class Modifier { Shift, Alt, Ctrl };

// xterm's modifier numbers, also the digits of the extended capability
// names; Shift with Alt counts as Alt, Shift with Ctrl as Ctrl.
struct ModifierCode {
    std::string_view Digit;  // empty in the capability names for Shift
    char Xterm;
    Modifier Kind;
};
constexpr ModifierCode Modifiers[] = {
    {"", '2', Modifier::Shift}, {"3", '3', Modifier::Alt}, {"4", '4', Modifier::Alt},
    {"5", '5', Modifier::Ctrl}, {"6", '6', Modifier::Ctrl},
};

// Shift leaves an editing key as it is, as on the PC.
std::uint8_t ScanWith(const NavigationKey& key, Modifier modifier) {
    switch (modifier) {
    case Modifier::Shift: return key.PlainScan;
    case Modifier::Alt: return key.AltScan;
    case Modifier::Ctrl: return key.CtrlScan;
    }
    return key.PlainScan;
}

// Function key n, from 1.
std::uint8_t FunctionScanWith(int n, Modifier modifier) {
    switch (modifier) {
    case Modifier::Shift: return ShiftFunctionScan(n);
    case Modifier::Alt: return AltFunctionScan(n);
    case Modifier::Ctrl: return CtrlFunctionScan(n);
    }
    return FunctionScan(n);
}

std::string XtermModified(std::string_view head, char modifier, char tail) {
    std::string bytes = "\033[";
    bytes += head;
    bytes += ';';
    bytes += modifier;
    bytes += tail;
    return bytes;
}

std::vector<CapabilityKey> BuildCapabilityKeys() {
    std::vector<CapabilityKey> keys = {
        {"kcbt", ExtendedKey(Scan::ShiftTab)}, {"kbs", PcKey{8, 0}},
        {"kent", PcKey{13, 0}},                {"ka1", ExtendedKey(Scan::Home)},
        {"ka3", ExtendedKey(Scan::PgUp)},      {"kc1", ExtendedKey(Scan::End)},
        {"kc3", ExtendedKey(Scan::PgDn)},
    };
    for (const NavigationKey& key : Navigation) {
        keys.push_back({std::string(key.Capability), ExtendedKey(key.PlainScan)});
        for (const ModifierCode& modifier : Modifiers)
            keys.push_back({"k" + std::string(key.Name) + std::string(modifier.Digit),
                            ExtendedKey(ScanWith(key, modifier.Kind))});
    }
    // kf13-kf24 are Shift with F1-F12, kf25-kf36 Ctrl, kf49-kf60 Alt.
    constexpr std::pair<int, Modifier> FunctionBanks[] = {{12, Modifier::Shift}, {24, Modifier::Ctrl}, {48, Modifier::Alt}};
    for (int n = 0; n < 12; ++n) {
        keys.push_back({"kf" + std::to_string(n + 1), ExtendedKey(FunctionScan(n + 1))});
        for (auto [offset, modifier] : FunctionBanks)
            keys.push_back({"kf" + std::to_string(offset + n + 1), ExtendedKey(FunctionScanWith(n + 1, modifier))});
    }
    return keys;
}

std::vector<SequenceKey> BuildKnownSequences() {
    std::vector<SequenceKey> sequences = {
        {"\033[Z", ExtendedKey(Scan::ShiftTab)},
        {"\033OM", PcKey{13, 0}},  // Enter on the keypad in application mode
        {"\033[127;5u", CtrlBackspace},
        {"\033[27;5;127~", CtrlBackspace},
    };
    auto add = [&](std::string_view bytes, PcKey key) {
        if (!bytes.empty()) sequences.push_back({std::string(bytes), key});
    };
    for (const NavigationKey& key : Navigation) {
        for (std::string_view plain : key.Plain) add(plain, ExtendedKey(key.PlainScan));
        for (const ModifierCode& modifier : Modifiers)
            add(XtermModified(key.XtermHead, modifier.Xterm, key.XtermTail), ExtendedKey(ScanWith(key, modifier.Kind)));
        add(key.RxvtCtrl, ExtendedKey(key.CtrlScan));
        add(key.RxvtShift, ExtendedKey(key.PlainScan));
    }
    for (int n = 1; n <= static_cast<int>(std::size(Functions)); ++n) {
        const FunctionKey& key = Functions[n - 1];
        add(key.Xterm, ExtendedKey(FunctionScan(n)));
        add(key.Rxvt, ExtendedKey(FunctionScan(n)));
        add(key.Linux, ExtendedKey(FunctionScan(n)));
        for (const ModifierCode& modifier : Modifiers)
            add(XtermModified(key.XtermHead, modifier.Xterm, key.XtermTail), ExtendedKey(FunctionScanWith(n, modifier.Kind)));
    }
    return sequences;
}

// What terminals send for Backspace: one of them, as the line discipline's
// erase character says; the other then comes from Ctrl-Backspace.
constexpr char32_t BackspaceBytes[] = {0x08, 0x7F};

bool IsBackspaceByte(char32_t ch) {
    return std::find(std::begin(BackspaceBytes), std::end(BackspaceBytes), ch) != std::end(BackspaceBytes);
}

}  // namespace

const std::vector<CapabilityKey>& CapabilityKeys() {
    static const std::vector<CapabilityKey> keys = BuildCapabilityKeys();
    return keys;
}

const std::vector<SequenceKey>& KnownKeySequences() {
    static const std::vector<SequenceKey> sequences = BuildKnownSequences();
    return sequences;
}

std::vector<PcKey> TypedKey(char32_t ch, std::uint8_t erase) {
    if (ch == 0) return {ExtendedKey(Scan::CtrlTwo)};
    if (IsBackspaceByte(ch)) return {IsBackspaceByte(erase) && ch != erase ? CtrlBackspace : PcKey{8, 0}};
    std::vector<PcKey> keys;
    for (char byte : Cp437FromCharacter(ch)) keys.push_back(PcKey{static_cast<std::uint8_t>(byte), 0});
    return keys;
}

std::optional<PcKey> AltKey(char32_t ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    for (const TypingKeyScan& code : TypingKeyScans)
        if (static_cast<char32_t>(static_cast<unsigned char>(code.Key)) == ch) return ExtendedKey(code.Scan);
    return std::nullopt;
}

std::optional<PcKey> AltOf(PcKey key) {
    if (key.Char != 0) return AltKey(key.Char);
    for (const NavigationKey& nav : Navigation)
        if (nav.PlainScan == key.Scan) return ExtendedKey(nav.AltScan);
    for (int n = 1; n <= static_cast<int>(std::size(Functions)); ++n)
        if (FunctionScan(n) == key.Scan) return ExtendedKey(AltFunctionScan(n));
    return std::nullopt;
}

}  // namespace quill
