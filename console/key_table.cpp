/*
 * Turns what a terminal sends, or a character with or without Alt, into PC keys, each a character
 * byte with a scan code. Constant tables hold one row a key, and two builders cross those rows
 * with a table of modifiers to make the lists of terminal capability names and of raw byte
 * sequences. Each list is built on its first request and then shared by its callers. Typed
 * characters need no list: they are worked out on each call from code page 437 and a table of Alt
 * codes.
 */
#include "console/key_table.h"

#include <array>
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
    // The arrows, Home and End have no number of their own, so their head is "1", which keeps the
    // modifier in second place: ESC [1;5A is Ctrl with Up.
    std::string_view XtermHead;   // ESC [ then this, ';', the modifier, XtermTail
    char XtermTail;
    // Rows with fewer than four forms leave the rest empty, and the builder of the sequences skips
    // those.
    std::array<std::string_view, 4> Plain;  // the unmodified forms
    std::string_view RxvtCtrl, RxvtShift;
    std::uint8_t PlainScan, CtrlScan, AltScan;
};

constexpr NavigationKey Navigation[] = {
    {"UP", "kcuu1", "1", 'A', {"\033[A", "\033OA"}, "\033Oa", "\033[a", Scan::Up, 0x8D, 0x98},
    {"DN", "kcud1", "1", 'B', {"\033[B", "\033OB"}, "\033Ob", "\033[b", Scan::Down, 0x91, 0xA0},
    {"RIT", "kcuf1", "1", 'C', {"\033[C", "\033OC"}, "\033Oc", "\033[c", Scan::Right, Scan::CtrlRight, 0x9D},
    {"LFT", "kcub1", "1", 'D', {"\033[D", "\033OD"}, "\033Od", "\033[d", Scan::Left, Scan::CtrlLeft, 0x9B},
    {"HOM", "khome", "1", 'H', {"\033[H", "\033OH", "\033[1~", "\033[7~"}, "\033[7^", "\033[7$", Scan::Home,
     Scan::CtrlHome, 0x97},
    {"END", "kend", "1", 'F', {"\033[F", "\033OF", "\033[4~", "\033[8~"}, "\033[8^", "\033[8$", Scan::End,
     Scan::CtrlEnd, 0x9F},
    {"IC", "kich1", "2", '~', {"\033[2~"}, "\033[2^", "\033[2$", Scan::Ins, 0x92, 0xA2},
    {"DC", "kdch1", "3", '~', {"\033[3~"}, "\033[3^", "\033[3$", Scan::Del, 0x93, 0xA3},
    {"PRV", "kpp", "5", '~', {"\033[5~"}, "\033[5^", "\033[5$", Scan::PgUp, Scan::CtrlPgUp, 0x99},
    {"NXT", "knp", "6", '~', {"\033[6~"}, "\033[6^", "\033[6$", Scan::PgDn, Scan::CtrlPgDn, 0xA1},
};

// F1-F12: xterm's plain form, its modified form (ESC [ head ; m tail), and
// the forms of rxvt and the Linux console.
struct FunctionKey {
    std::string_view Xterm;
    std::string_view XtermHead;
    char XtermTail;
    // Empty where the row has no separate form to add.
    std::string_view Rxvt, Linux;
    std::uint8_t PlainScan, ShiftScan, CtrlScan, AltScan;
};

constexpr FunctionKey Functions[] = {
    {"\033OP", "1", 'P', "\033[11~", "\033[[A", 0x3B, 0x54, 0x5E, 0x68},
    {"\033OQ", "1", 'Q', "\033[12~", "\033[[B", 0x3C, 0x55, 0x5F, 0x69},
    {"\033OR", "1", 'R', "\033[13~", "\033[[C", 0x3D, 0x56, 0x60, 0x6A},
    {"\033OS", "1", 'S', "\033[14~", "\033[[D", 0x3E, 0x57, 0x61, 0x6B},
    {"\033[15~", "15", '~', "", "\033[[E", 0x3F, 0x58, 0x62, 0x6C},
    {"\033[17~", "17", '~', "", "", 0x40, 0x59, 0x63, 0x6D},
    {"\033[18~", "18", '~', "", "", 0x41, 0x5A, 0x64, 0x6E},
    {"\033[19~", "19", '~', "", "", 0x42, 0x5B, 0x65, 0x6F},
    {"\033[20~", "20", '~', "", "", 0x43, 0x5C, 0x66, 0x70},
    {"\033[21~", "21", '~', "", "", Scan::F10, 0x5D, 0x67, 0x71},
    {"\033[23~", "23", '~', "", "", Scan::F11, 0x87, 0x89, 0x8B},
    {"\033[24~", "24", '~', "", "", Scan::F12, 0x88, 0x8A, 0x8C},
};

enum class Modifier { Shift, Alt, Ctrl };

// xterm's modifier numbers, also the digits of the extended capability
// names; Shift with Alt counts as Alt, Shift with Ctrl as Ctrl.
struct ModifierCode {
    std::string_view Digit;  // empty in the capability names for Shift
    // The character sent in the sequence itself, so Shift has its '2' here although its capability
    // names carry no digit.
    char Xterm;
    Modifier Kind;
};
constexpr ModifierCode Modifiers[] = {
    {"", '2', Modifier::Shift}, {"3", '3', Modifier::Alt}, {"4", '4', Modifier::Alt},
    {"5", '5', Modifier::Ctrl}, {"6", '6', Modifier::Ctrl},
};

// Shift leaves an editing key as it is, as on the PC.
std::uint8_t ScanWith(const NavigationKey& key, Modifier modifier) {
    // The switch names every modifier; the return after it only covers a value outside the
    // enumeration.
    switch (modifier) {
    case Modifier::Shift: return key.PlainScan;
    case Modifier::Alt: return key.AltScan;
    case Modifier::Ctrl: return key.CtrlScan;
    }
    return key.PlainScan;
}

// Unlike the editing keys, a function key has a scan code of its own for Shift: F1 gives 3Bh plain
// and 54h with Shift.
std::uint8_t ScanWith(const FunctionKey& key, Modifier modifier) {
    switch (modifier) {
    case Modifier::Shift: return key.ShiftScan;
    case Modifier::Alt: return key.AltScan;
    case Modifier::Ctrl: return key.CtrlScan;
    }
    return key.PlainScan;
}

// Head "5", modifier '5' and tail '~' give ESC [5;5~, which is Ctrl with PgUp.
std::string XtermModified(std::string_view head, char modifier, char tail) {
    std::string bytes = "\033[";
    bytes += head;
    bytes += ';';
    bytes += modifier;
    bytes += tail;
    return bytes;
}

std::vector<CapabilityKey> BuildCapabilityKeys() {
    // Keys outside the two tables; ka1, ka3, kc1 and kc3 are the corners of the keypad, which act
    // as Home, PgUp, End and PgDn.
    std::vector<CapabilityKey> keys = {
        {"kcbt", ExtendedKey(Scan::ShiftTab)}, {"kbs", PcKey{8, 0}},
        {"kent", PcKey{13, 0}},                {"ka1", ExtendedKey(Scan::Home)},
        {"ka3", ExtendedKey(Scan::PgUp)},      {"kc1", ExtendedKey(Scan::End)},
        {"kc3", ExtendedKey(Scan::PgDn)},
    };
    for (const NavigationKey& key : Navigation) {
        keys.push_back({std::string(key.Capability), ExtendedKey(key.PlainScan)});
        // For Up this adds kUP for Shift, kUP3 and kUP4 for Alt, and kUP5 and kUP6 for Ctrl.
        for (const ModifierCode& modifier : Modifiers)
            keys.push_back({"k" + std::string(key.Name) + std::string(modifier.Digit),
                            ExtendedKey(ScanWith(key, modifier.Kind))});
    }
    // kf13-kf24 are Shift with F1-F12, kf25-kf36 Ctrl, kf49-kf60 Alt.
    constexpr std::pair<int, Modifier> FunctionBanks[] = {{12, Modifier::Shift}, {24, Modifier::Ctrl}, {48, Modifier::Alt}};
    for (int n = 0; n < 12; ++n) {
        keys.push_back({"kf" + std::to_string(n + 1), ExtendedKey(Functions[n].PlainScan)});
        // The offset is added to the key's own number: F5 has n = 4, so Ctrl makes it kf29 (24 + 4
        // + 1) with scan code 62h.
        for (auto [offset, modifier] : FunctionBanks)
            keys.push_back({"kf" + std::to_string(offset + n + 1), ExtendedKey(ScanWith(Functions[n], modifier))});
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
    // An empty form must not get in, since an empty sequence would be a prefix of any input.
    auto add = [&](std::string_view bytes, PcKey key) {
        if (!bytes.empty()) sequences.push_back({std::string(bytes), key});
    };
    for (const NavigationKey& key : Navigation) {
        for (std::string_view plain : key.Plain) add(plain, ExtendedKey(key.PlainScan));
        for (const ModifierCode& modifier : Modifiers)
            add(XtermModified(key.XtermHead, modifier.Xterm, key.XtermTail), ExtendedKey(ScanWith(key, modifier.Kind)));
        // rxvt's Shift forms give the plain scan code, the same answer ScanWith gives for xterm's.
        add(key.RxvtCtrl, ExtendedKey(key.CtrlScan));
        add(key.RxvtShift, ExtendedKey(key.PlainScan));
    }
    for (const FunctionKey& key : Functions) {
        add(key.Xterm, ExtendedKey(key.PlainScan));
        add(key.Rxvt, ExtendedKey(key.PlainScan));
        add(key.Linux, ExtendedKey(key.PlainScan));
        for (const ModifierCode& modifier : Modifiers)
            add(XtermModified(key.XtermHead, modifier.Xterm, key.XtermTail), ExtendedKey(ScanWith(key, modifier.Kind)));
    }
    return sequences;
}

// The PC's Alt codes of the typing keys: the scan code of the key.
struct AltCode {
    char Key;
    std::uint8_t Scan;
};
// Letters stand in lower case only, so AltKey folds capitals first. Backspace is listed as both
// 7Fh and 08h, because terminals differ in which they send.
constexpr AltCode AltCodes[] = {
    {'q', 0x10}, {'w', 0x11}, {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15}, {'u', 0x16}, {'i', 0x17},
    {'o', 0x18}, {'p', 0x19}, {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21}, {'g', 0x22}, {'h', 0x23},
    {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'z', 0x2C}, {'x', 0x2D}, {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30},
    {'n', 0x31}, {'m', 0x32}, {'1', 0x78}, {'2', 0x79}, {'3', 0x7A}, {'4', 0x7B}, {'5', 0x7C}, {'6', 0x7D},
    {'7', 0x7E}, {'8', 0x7F}, {'9', 0x80}, {'0', 0x81}, {'-', 0x82}, {'=', 0x83}, {'[', 0x1A}, {']', 0x1B},
    {';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
    {'\x7F', 0x0E}, {'\b', 0x0E}, {'\r', 0x1C}, {'\t', 0xA5},
};

}  // namespace

// The list lives until the program ends, so references into it stay good.
const std::vector<CapabilityKey>& CapabilityKeys() {
    static const std::vector<CapabilityKey> keys = BuildCapabilityKeys();
    return keys;
}

const std::vector<SequenceKey>& KnownKeySequences() {
    static const std::vector<SequenceKey> sequences = BuildKnownSequences();
    return sequences;
}

std::optional<PcKey> TypedKey(char32_t ch) {
    // A zero character byte marks a key known by its scan code, so NUL carries 03h to tell it from
    // no key at all.
    if (ch == 0) return PcKey{0, 0x03};
    // DEL becomes the PC's Backspace, 8; this has to come before the code page lookup, which would
    // treat it as a character.
    if (ch == 0x7F) return PcKey{8, 0};
    if (ch < 0x20) return PcKey{static_cast<std::uint8_t>(ch), 0};
    // Characters from 20h up go through the code page, so é becomes 82h; one the code page lacks
    // gives none.
    if (std::optional<std::uint8_t> byte = Cp437FromUnicode(ch)) return PcKey{*byte, 0};
    return std::nullopt;
}

std::optional<PcKey> AltKey(char32_t ch) {
    // 'Q' becomes 'q' and finds 10h. Other shifted characters, such as '!', are not folded and
    // give none.
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    for (const AltCode& code : AltCodes)
        if (static_cast<char32_t>(static_cast<unsigned char>(code.Key)) == ch) return ExtendedKey(code.Scan);
    return std::nullopt;
}

std::optional<PcKey> AltOf(PcKey key) {
    // A key with a character is looked up by it: Enter, 13, gives 1Ch. The others are matched by
    // their plain scan code, so F1's 3Bh gives 68h, while a code that is no row's plain one gives
    // none.
    if (key.Char != 0) return AltKey(key.Char);
    for (const NavigationKey& nav : Navigation)
        if (nav.PlainScan == key.Scan) return ExtendedKey(nav.AltScan);
    for (const FunctionKey& function : Functions)
        if (function.PlainScan == key.Scan) return ExtendedKey(function.AltScan);
    return std::nullopt;
}

}  // namespace quill
