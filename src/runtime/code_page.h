// Code page 437, the character set of the BBS and its callers, and the
// terminal's own character set. Every conversion goes through glibc's
// iconv, which knows CP437 but takes 00h-1Fh and 7Fh for the control
// characters; the PC shows pictures there, and those pictures are the one
// table kept here.
//
// Into CP437 (typed keys, pasted and imported text): a character CP437
// holds becomes its byte. One it lacks takes its plain form from iconv's
// transliteration under the C.UTF-8 locale's rules, so that the result is
// the same in every locale: “ ” give ", ‘ ’ give ', – gives -, € gives
// "EUR", … gives "...", ™ gives "(TM)", ő gives o. The em dash is the one
// exception: iconv writes it as "--", here it is one '-', like the en dash.
// A character with no plain form, or whose form is empty (a zero-width
// space, a combining accent, a variation selector), becomes '?': nothing is
// dropped. The pictures of the control bytes (☺, •, §, ¶, ↑ ...) are not
// turned into those bytes, which a node message file holds as the BBS's
// display codes; they take their plain form too (• gives o, § gives '?').
//
// Out of CP437: each byte shows as its glyph, 00h as a blank; in a charset
// without the glyph as its plain form or '?'. No byte of a text ever comes
// out as a control character, whatever the charset.
//
// Safe to call from any thread at any time: each thread opens iconv's
// descriptors on its first use and keeps them; the forms of a charset are
// worked out once, under a lock, for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The Unicode code point of the glyph of a CP437 byte; 00h shows as a blank.
char32_t Cp437Glyph(std::uint8_t byte);

// The CP437 byte whose glyph is this code point, the control bytes'
// pictures included (☺ is 01h); none for characters the code page lacks.
// Printable ASCII maps to itself; code points below 20h and 7Fh have none.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point);

// The CP437 bytes of one typed or pasted character: its own byte, or the
// bytes of its plain form (€ gives three, E U R, each one key), or "?".
// Never empty. Code points below 80h stay the same byte, controls included.
std::string Cp437FromCharacter(char32_t ch);

// UTF-8 text in CP437, character by character as above. A leading byte
// order mark is dropped; a byte that starts no valid sequence, and a
// sequence cut short at the end, each give '?'. NUL bytes stay.
std::string Utf8ToCp437(std::string_view utf8);

// UTF-8 text with each control character (C0, DEL, and C1: U+0080 to
// U+009F) as '?', for text from a file on its way to a terminal; the rest,
// bytes that start no character included, stays as it is.
std::string Utf8WithoutControls(std::string_view utf8);

// Tells whether a text is UTF-8, fed piece by piece: the lines of a file
// in turn, or buffers of it. A character split between two pieces counts
// whole. A piece that was cut short (a line kept to its first 255 bytes,
// the last buffer of a bounded read) is marked so, and a character cut off
// at its end does not count against the text.
class Utf8Check {
public:
    void Add(std::string_view bytes, bool cut_short = false);
    // Valid UTF-8 throughout and at least one character beyond ASCII.
    bool IsUtf8() const { return !invalid_ && pending_.empty() && beyond_ascii_; }

private:
    std::string pending_;  // the start of a character the next piece ends
    bool invalid_ = false;
    bool beyond_ascii_ = false;
};

// CP437 text in a charset iconv knows ("UTF-8", "ISO-8859-1", ...): each
// byte as its glyph (00h a blank; in UTF-8 the control bytes' pictures),
// a glyph the charset lacks as its plain form or '?'. An unknown charset
// gives printable ASCII as it is and '?' for every other byte.
std::string Cp437ToCharset(std::string_view cp437, std::string_view charset);
std::string Cp437ToUtf8(std::string_view cp437);

// The charset of the locale (nl_langinfo(CODESET)); the program has set
// its locale from the environment before.
std::string TerminalCharset();
// CP437 text for printing to the terminal, in TerminalCharset.
std::string Cp437ToTerminal(std::string_view cp437);

}  // namespace quill
