#include "runtime/code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace quill {

namespace {

// UTF-32 in the machine's byte order: a char32_t as it lies in memory.
constexpr const char* Utf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
constexpr const char* Cp437Charset = "IBM437";
constexpr const char* Cp437Translit = "IBM437//TRANSLIT";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// What the PC shows for 00h-1Fh, which iconv maps to the control
// characters themselves; 00h is a blank.
constexpr std::array<char32_t, 32> ControlPictures = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
};
constexpr std::uint8_t DeleteByte = 0x7F;
constexpr char32_t DeletePicture = U'\u2302';

// Plain forms chosen here over iconv's transliteration.
constexpr std::pair<char32_t, std::string_view> PlainForms[] = {
    {U'\u2014', "-"},  // iconv's "--": one dash stays one dash
};

constexpr std::size_t Failed = static_cast<std::size_t>(-1);

// An iconv descriptor, opened once and kept; invalid when iconv lacks the pair.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void Reset() { ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // As iconv(3): Failed with errno set when it stops short.
    std::size_t Run(char*& in, std::size_t& in_left, char*& out, std::size_t& out_left) {
        return ::iconv(cd_, &in, &in_left, &out, &out_left);
    }

    // The whole input converted, or none when iconv refuses any of it.
    std::optional<std::string> ConvertAll(std::string_view input) {
        if (!Valid()) return std::nullopt;
        Reset();
        std::string converted;
        char* in = const_cast<char*>(input.data());
        std::size_t in_left = input.size();
        char buffer[64];
        for (;;) {
            char* out = buffer;
            std::size_t out_left = sizeof buffer;
            std::size_t result = Run(in, in_left, out, out_left);
            int error = errno;
            converted.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != Failed) break;
            if (error != E2BIG) return std::nullopt;
        }
        return converted;
    }

private:
    iconv_t cd_;
};

std::string_view AsBytes(const char32_t& ch) { return {reinterpret_cast<const char*>(&ch), sizeof ch}; }

// glibc's transliteration follows the locale in force; C.UTF-8 holds its
// fullest tables and makes the result the same for every sysop. Without
// it the locale in force is used.
std::optional<std::string> Transliterate(Converter& converter, char32_t ch) {
    static const locale_t plain = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    locale_t before = plain ? ::uselocale(plain) : nullptr;
    std::optional<std::string> form = converter.ConvertAll(AsBytes(ch));
    if (plain) ::uselocale(before);
    return form;
}

// A form that is there and holds no control byte; the terminal and the
// BBS take those as commands.
bool Printable(const std::optional<std::string>& form) {
    return form && !form->empty() && std::none_of(form->begin(), form->end(), [](char byte) {
        auto b = static_cast<unsigned char>(byte);
        return b < 0x20 || b == DeleteByte;
    });
}

struct CodePage {
    std::array<char32_t, 256> Glyphs{};
    std::vector<std::pair<char32_t, std::uint8_t>> ByGlyph;  // sorted

    CodePage() {
        Converter to_unicode(Utf32, Cp437Charset);
        for (int b = 0; b < 256; ++b) {
            auto byte = static_cast<std::uint8_t>(b);
            if (byte < ControlPictures.size()) {
                Glyphs[byte] = ControlPictures[byte];
            } else if (byte == DeleteByte) {
                Glyphs[byte] = DeletePicture;
            } else {
                char ch = static_cast<char>(byte);
                std::optional<std::string> glyph = to_unicode.ConvertAll(std::string_view(&ch, 1));
                Glyphs[byte] = U'?';  // only where iconv lacks CP437
                if (glyph && glyph->size() == sizeof(char32_t)) std::memcpy(&Glyphs[byte], glyph->data(), sizeof(char32_t));
            }
        }
        // 00h shows the blank of 20h; the blank is 20h.
        for (int b = 1; b < 256; ++b) ByGlyph.emplace_back(Glyphs[b], static_cast<std::uint8_t>(b));
        std::sort(ByGlyph.begin(), ByGlyph.end());
    }
};

const CodePage& Page() {
    static const CodePage page;
    return page;
}

// Decodes UTF-8: on_char for each character, on_bad for each byte that
// starts no valid sequence. Gives back how many bytes at the end begin a
// character that they do not finish.
std::size_t DecodeUtf8(std::string_view bytes, const std::function<void(char32_t)>& on_char,
                       const std::function<void()>& on_bad) {
    // An iconv descriptor holds the state of a conversion: one a thread.
    thread_local Converter decoder(Utf32, "UTF-8");
    if (!decoder.Valid()) {
        for (char byte : bytes)
            if (static_cast<unsigned char>(byte) < 0x80)
                on_char(static_cast<char32_t>(byte));
            else
                on_bad();
        return 0;
    }
    decoder.Reset();
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::array<char32_t, 256> chars{};
    while (in_left > 0) {
        char* out = reinterpret_cast<char*>(chars.data());
        std::size_t out_left = sizeof chars;
        std::size_t result = decoder.Run(in, in_left, out, out_left);
        int error = errno;
        std::size_t decoded = (sizeof chars - out_left) / sizeof(char32_t);
        for (std::size_t i = 0; i < decoded; ++i) on_char(chars[i]);
        if (result != Failed || error == E2BIG) continue;
        if (error == EINVAL) return in_left;
        on_bad();
        ++in;
        --in_left;
        decoder.Reset();
    }
    return 0;
}

bool BeyondAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) { return Page().Glyphs[byte]; }

std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point) {
    if (code_point < 0x20 || code_point == DeleteByte) return std::nullopt;
    const auto& entries = Page().ByGlyph;
    auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char32_t, std::uint8_t>{code_point, 0});
    if (it == entries.end() || it->first != code_point) return std::nullopt;
    return it->second;
}

std::string Cp437FromCharacter(char32_t ch) {
    if (ch < 0x80) return std::string(1, static_cast<char>(ch));
    if (std::optional<std::uint8_t> byte = Cp437FromUnicode(ch); byte && *byte >= 0x80)
        return std::string(1, static_cast<char>(*byte));
    for (const auto& [from, plain] : PlainForms)
        if (from == ch) return std::string(plain);
    thread_local Converter transliterator(Cp437Translit, Utf32);
    std::optional<std::string> form = Transliterate(transliterator, ch);
    return Printable(form) ? *form : "?";
}

std::string Utf8ToCp437(std::string_view utf8) {
    // ASCII is each byte as it is (and holds no byte order mark).
    if (!BeyondAscii(utf8)) return std::string(utf8);
    if (utf8.starts_with(ByteOrderMark)) utf8.remove_prefix(ByteOrderMark.size());
    std::string out;
    out.reserve(utf8.size());
    std::size_t cut = DecodeUtf8(
        utf8, [&](char32_t ch) { out += Cp437FromCharacter(ch); }, [&] { out += '?'; });
    if (cut > 0) out += '?';
    return out;
}

std::string Utf8WithoutControls(std::string_view utf8) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; }))
        return std::string(utf8);
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // C1 is C2 80-C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80;
        if (c1) ++i;
        shown += c1 || byte < 0x20 || byte == 0x7F ? '?' : utf8[i];
    }
    return shown;
}

void Utf8Check::Add(std::string_view bytes, bool cut_short) {
    if (invalid_) return;
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_ + std::string(bytes);
        bytes = joined;
        pending_.clear();
    }
    if (!BeyondAscii(bytes)) return;
    beyond_ascii_ = true;
    std::size_t cut = DecodeUtf8(bytes, [](char32_t) {}, [&] { invalid_ = true; });
    if (!cut_short) pending_ = std::string(bytes.substr(bytes.size() - cut));
}

namespace {

using Forms = std::array<std::string, 256>;

Forms FormsIn(std::string_view charset) {
    Forms forms;
    Converter converter((std::string(charset) + "//TRANSLIT").c_str(), Utf32);
    for (int b = 0; b < 256; ++b) {
        char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(b));
        std::optional<std::string> form = Transliterate(converter, glyph);
        if (!converter.Valid() && glyph >= 0x20 && glyph < DeleteByte) form = std::string(1, static_cast<char>(glyph));
        forms[b] = Printable(form) ? *form : "?";
    }
    return forms;
}

// The forms of every byte in a charset, worked out on its first use by
// whichever thread comes first and kept for all; a map's entries stay
// where they are, so a reader needs the lock only to find one.
const Forms& FormsOf(std::string_view charset) {
    static std::mutex mutex;
    static std::map<std::string, Forms, std::less<>> by_charset;
    std::lock_guard lock(mutex);
    auto it = by_charset.find(charset);
    if (it == by_charset.end()) it = by_charset.emplace(std::string(charset), FormsIn(charset)).first;
    return it->second;
}

}  // namespace

std::string Cp437ToCharset(std::string_view cp437, std::string_view charset) {
    // Printable ASCII is itself in every charset iconv's terminals use; the
    // commonest text goes without a look at the forms.
    if (std::all_of(cp437.begin(), cp437.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; }))
        return std::string(cp437);
    const Forms& forms = FormsOf(charset);
    std::string out;
    for (char byte : cp437) out += forms[static_cast<unsigned char>(byte)];
    return out;
}

std::string Cp437ToUtf8(std::string_view cp437) { return Cp437ToCharset(cp437, "UTF-8"); }

std::string TerminalCharset() { return ::nl_langinfo(CODESET); }

std::string Cp437ToTerminal(std::string_view cp437) { return Cp437ToCharset(cp437, TerminalCharset()); }

}  // namespace quill
