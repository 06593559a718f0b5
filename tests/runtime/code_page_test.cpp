// Code page 437 and the terminal's charset: what reaches the screen and
// what reaches the BBS's files.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/code_page.h"

namespace quill {

namespace {

// Bytes 00h-FFh in order.
std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char digits[4];
    for (char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(byte));
        out += digits;
    }
    return out;
}

// A UTF-8 text with accented letters, box characters, typographic quotes
// and dashes, a euro sign and an emoji, and the same in CP437.
constexpr std::string_view Utf8Fixture =
    "Grüße aus Köln: «Café» ½ ╔═╗║ “quoted” ‘single’ — en – dash 5€ … 😀!";
constexpr std::string_view Cp437Fixture =
    "Gr\x81\xE1" "e aus K\x94" "ln: \xAE" "Caf\x82\xAF \xAB \xC9\xCD\xBB\xBA \"quoted\" 'single' - en - dash 5EUR ... ?!";

}  // namespace

TEST(CodePage, EveryByteShowsItsPcGlyphAndTheGlyphGivesTheByteBack) {
    constexpr std::u32string_view Glyphs =
        U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"  // 00
        U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"  // 10
        U" !\"#$%&'()*+,-./"  // 20
        U"0123456789:;<=>?"  // 30
        U"@ABCDEFGHIJKLMNO"  // 40
        U"PQRSTUVWXYZ[\\]^_"  // 50
        U"`abcdefghijklmno"  // 60
        U"pqrstuvwxyz{|}~⌂"  // 70
        U"ÇüéâäàåçêëèïîìÄÅ"  // 80
        U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90
        U"áíóúñÑªº¿⌐¬½¼¡«»"  // A0
        U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0
        U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0
        U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0
        U"αßΓπΣσµτΦΘΩδ∞φε∩"  // E0
        U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // F0
    ASSERT_EQ(Glyphs.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(Cp437Glyph(byte), Glyphs[byte]) << "byte " << b;
        // 00h shares the blank of 20h.
        EXPECT_EQ(Cp437FromUnicode(Glyphs[byte]), b == 0 ? 0x20 : byte) << "byte " << b;
    }
    for (char32_t none : {U'\0', U'\x01', U'\x1B', U'\x7F', U'€', U'\u4E00', U'😀'})
        EXPECT_EQ(Cp437FromUnicode(none), std::nullopt) << static_cast<unsigned>(none);
}

TEST(CodePage, ATypedCharacterBecomesItsByteOrItsPlainFormAndNeverVanishes) {
    const std::pair<char32_t, std::string_view> cases[] = {
        {U'a', "a"}, {U'\t', "\t"}, {U'\0', std::string_view("\0", 1)},
        {U'é', "\x82"}, {U'ß', "\xE1"}, {U'½', "\xAB"}, {U'╔', "\xC9"}, {U'\u00A0', "\xFF"},
        {U'“', "\""}, {U'”', "\""}, {U'‘', "'"}, {U'’', "'"}, {U'—', "-"}, {U'–', "-"},
        {U'€', "EUR"}, {U'…', "..."}, {U'ő', "o"}, {U'™', "(TM)"},
        // No plain form, or an empty one: a mark where the character was.
        {U'😀', "?"}, {U'\u4E00', "?"}, {U'\u200B', "?"}, {U'\u0301', "?"}, {U'\uFE0F', "?"},
        // The control bytes' pictures stay out of the text: there they would be display codes.
        {U'☺', ":)"}, {U'•', "o"}, {U'§', "?"}, {U'\u0085', "?"},
        // Not characters at all.
        {U'\xD800', "?"}, {static_cast<char32_t>(0x110000), "?"},
    };
    for (const auto& [ch, bytes] : cases)
        EXPECT_EQ(Cp437FromCharacter(ch), bytes) << "U+" << std::hex << static_cast<unsigned>(ch);
}

TEST(CodePage, NoCharacterBeyondAsciiTurnsIntoAControlByteOrNothing) {
    auto check = [](char32_t ch) {
        std::string bytes = Cp437FromCharacter(ch);
        ASSERT_FALSE(bytes.empty()) << "U+" << std::hex << static_cast<unsigned>(ch);
        for (char byte : bytes) {
            auto b = static_cast<unsigned char>(byte);
            ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "U+" << std::hex << static_cast<unsigned>(ch);
        }
    };
    for (char32_t ch = 0x80; ch <= 0xFFFF; ++ch) check(ch);
    for (char32_t ch = 0x10000; ch <= 0x10FFFF; ch += 0x3F1) check(ch);
}

// The import's two steps: the check says the text is UTF-8, and each piece
// of it is converted.
TEST(CodePage, AUtf8TextReachesTheFileInCp437AndTheScreenShowsItsGlyphs) {
    Utf8Check whole;
    whole.Add(Utf8Fixture);
    EXPECT_TRUE(whole.IsUtf8());
    const std::string file = Utf8ToCp437(Utf8Fixture);
    EXPECT_EQ(file, Cp437Fixture) << Hex(file);
    EXPECT_EQ(Cp437ToUtf8(file), "Grüße aus Köln: «Café» ½ ╔═╗║ \"quoted\" 'single' - en - dash 5EUR ... ?!");
    // Piece by piece, a character split between two pieces, the same.
    Utf8Check check;
    check.Add(Utf8Fixture.substr(0, 3));
    check.Add(Utf8Fixture.substr(3));
    EXPECT_TRUE(check.IsUtf8());
    // A byte order mark is no character of the text.
    Utf8Check marked;
    marked.Add("\xEF\xBB\xBFK\xC3\xB6ln");
    EXPECT_TRUE(marked.IsUtf8());
    EXPECT_EQ(Utf8ToCp437("\xEF\xBB\xBFK\xC3\xB6ln"), "K\x94ln");
}

// Not UTF-8 to the check, so the import keeps it byte for byte.
TEST(CodePage, AnyOtherTextIsNotTakenForUtf8) {
    const std::string_view texts[] = {
        Cp437Fixture,                                // a CP437 file from DOS
        "plain ASCII, \x1B[1mcontrols\x07 and all",  // nothing beyond ASCII
        std::string_view("NUL\0bytes", 9),
        "Caf\xC3",                  // cut short at the end
        "\xC0\xAF overlong",        // a slash in two bytes
        "\xED\xA0\x80 surrogate",   // half of a UTF-16 pair
        "\xF4\x90\x80\x80 beyond",  // past U+10FFFF
        "K\xC3\xB6ln \x94 mixed",   // UTF-8 and then CP437
        "\x80\xBF stray continuation bytes",
    };
    for (std::string_view text : texts) {
        Utf8Check check;
        check.Add(text);
        EXPECT_FALSE(check.IsUtf8()) << Hex(text);
    }
    Utf8Check all;
    all.Add(AllBytes());
    EXPECT_FALSE(all.IsUtf8());
    // A NUL is no reason to doubt a UTF-8 text, and stays in it.
    const std::string_view with_nul("K\xC3\xB6ln\0", 6);
    Utf8Check nul;
    nul.Add(with_nul);
    EXPECT_TRUE(nul.IsUtf8());
    EXPECT_EQ(Utf8ToCp437(with_nul), std::string_view("K\x94ln\0", 5));
}

TEST(CodePage, BrokenUtf8ConvertedAnywayGivesAMarkForEveryBadByte) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Caf\xC3", "Caf?"},             // one mark for the cut character
        {"\xF0\x9F\x98", "?"},           // an emoji cut short
        {"\xF0\x9F\x98x", "???x"},       // ... and followed by more
        {"\xC0\xAFx", "??x"},            // overlong
        {"\xED\xA0\x80", "???"},         // surrogate
        {"\xFF\xFE" "a", "??a"},         // UTF-16's byte order mark
        {"\xC3\xA9\x82\xC3\xA9", "\x82?\x82"},
        {std::string_view("\0\xC3\xA9", 3), std::string_view("\0\x82", 2)},
    };
    for (const auto& [utf8, cp437] : cases) EXPECT_EQ(Utf8ToCp437(utf8), cp437) << Hex(utf8);
}

TEST(CodePage, APieceCutShortMayEndInsideACharacter) {
    Utf8Check whole;
    whole.Add("Caf\xC3");
    EXPECT_FALSE(whole.IsUtf8());  // the file ends there: it is not UTF-8
    whole.Add("\xA9 au lait");
    EXPECT_TRUE(whole.IsUtf8());

    Utf8Check cut;
    cut.Add("Caf\xC3", true);  // a line kept to its first bytes
    cut.Add("au lait");
    EXPECT_TRUE(cut.IsUtf8());

    Utf8Check broken;
    broken.Add("Caf\xC3");
    broken.Add("x");  // the character never ends
    broken.Add("\xC3\xA9");
    EXPECT_FALSE(broken.IsUtf8());
}

TEST(CodePage, TheTerminalGetsGlyphsInItsCharsetAndNeverAControlByte) {
    EXPECT_EQ(Cp437ToUtf8(std::string_view("\x00\x01\x07\x0A\x1B\x7F\xC9\xFF", 8)), "\u0020☺•◙←⌂╔\u00A0");
    EXPECT_EQ(Cp437ToCharset("Caf\x82 \xE1 \x9C" "5", "ISO-8859-1"), "Caf\xE9 \xDF \xA3" "5");
    EXPECT_EQ(Cp437ToCharset("Caf\x82 \xAE\xAF", "ANSI_X3.4-1968"), "Cafe <<>>");
    EXPECT_EQ(Cp437ToCharset("abc\x82\x01", "NO-SUCH-CHARSET"), "abc??");
    // KOI8-R has box pieces where Latin-1 has its C1 controls.
    const std::pair<const char*, bool> charsets[] = {
        {"ANSI_X3.4-1968", true}, {"ISO-8859-1", true}, {"KOI8-R", false}, {"NO-SUCH-CHARSET", true}};
    for (const auto& [charset, c1_controls] : charsets) {
        for (char byte : Cp437ToCharset(AllBytes(), charset)) {
            auto b = static_cast<unsigned char>(byte);
            bool control = b < 0x20 || b == 0x7F || (c1_controls && b >= 0x80 && b < 0xA0);
            EXPECT_FALSE(control) << charset << " " << Hex(std::string(1, byte));
        }
    }
    EXPECT_EQ(Cp437ToCharset("\xC9\xCD\xBB", "KOI8-R"), "\xA5\xA0\xA8");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(TerminalCharset(), "UTF-8");
    EXPECT_EQ(Cp437ToTerminal(Cp437Fixture), Cp437ToUtf8(Cp437Fixture));
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(Cp437ToTerminal("Caf\x82\x07"), Cp437ToCharset("Caf\x82\x07", "ANSI_X3.4-1968"));
}

// The web server's threads and the board's watch convert at once, and the
// first of them may be the first use of a charset in the run: each gets
// what one thread alone gets (a ThreadSanitizer build sees any race).
TEST(CodePage, ThreadsConvertAtOnceFromTheFirstUseOn) {
    const char* const charsets[] = {"ISO-8859-15", "CP1252", "ISO-8859-2", "KOI8-U"};
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x80\x9C" "caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC \xE2\x84\xA2";
    std::vector<std::vector<std::string>> seen(6);
    {
        std::vector<std::thread> threads;
        for (auto& results : seen)
            threads.emplace_back([&] {
                for (const char* charset : charsets) results.push_back(Cp437ToCharset(AllBytes(), charset));
                results.push_back(Utf8ToCp437(utf8));
                results.push_back(Cp437FromCharacter(U'\u2122'));
            });
        for (std::thread& thread : threads) thread.join();
    }
    std::vector<std::string> alone;
    for (const char* charset : charsets) alone.push_back(Cp437ToCharset(AllBytes(), charset));
    alone.push_back(Utf8ToCp437(utf8));
    alone.push_back(Cp437FromCharacter(U'\u2122'));
    EXPECT_EQ(alone[4], "Gr\x81\xE1 \"caf\x82\" EUR (TM)");
    for (const auto& results : seen) EXPECT_EQ(results, alone);
}

}  // namespace quill
