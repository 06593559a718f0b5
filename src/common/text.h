// The text value every subsystem shares: up to 255 characters of code page
// 437 with their length. Every way of building or growing a Text cuts it at
// the limit, so no stored text can ever exceed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quill {

// A letter a-z as A-Z, as DOS folds names; any other byte as it is.
constexpr char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

class Text {
public:
    static constexpr std::size_t MaxLength = 255;

    Text() = default;
    Text(std::string_view chars) : chars_(chars.substr(0, MaxLength)) {}
    Text(const char* chars) : Text(std::string_view(chars)) {}
    Text(std::size_t count, std::uint8_t ch)
        : chars_(count < MaxLength ? count : MaxLength, static_cast<char>(ch)) {}

    std::size_t size() const { return chars_.size(); }
    bool empty() const { return chars_.empty(); }

    // 0-based, like every container; the algorithms that count from 1 say so.
    std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(chars_[i]); }
    std::uint8_t back() const { return static_cast<std::uint8_t>(chars_.back()); }
    void Set(std::size_t i, std::uint8_t ch) { chars_[i] = static_cast<char>(ch); }

    std::string_view view() const { return chars_; }
    const std::string& str() const { return chars_; }

    Text& operator+=(std::string_view more) {
        chars_.append(more.substr(0, MaxLength - chars_.size()));
        return *this;
    }
    Text& operator+=(const Text& more) { return *this += more.view(); }
    Text& operator+=(const char* more) { return *this += std::string_view(more); }
    Text& operator+=(std::uint8_t ch) {
        if (chars_.size() < MaxLength) chars_.push_back(static_cast<char>(ch));
        return *this;
    }
    Text& operator+=(char ch) { return *this += static_cast<std::uint8_t>(ch); }

    // pos past the end gives the empty text, as std::string_view would refuse to.
    Text Sub(std::size_t pos, std::size_t count = MaxLength) const {
        if (pos >= chars_.size()) return Text();
        return Text(std::string_view(chars_).substr(pos, count));
    }
    void Erase(std::size_t pos, std::size_t count = MaxLength) {
        if (pos < chars_.size()) chars_.erase(pos, count);
    }
    // Inserting into a full text drops the last character, as a fixed-size
    // DOS string would; past the end it appends.
    void Insert(std::size_t pos, std::uint8_t ch) {
        if (pos > chars_.size()) pos = chars_.size();
        chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char>(ch));
        if (chars_.size() > MaxLength) chars_.pop_back();
    }
    void Resize(std::size_t count, std::uint8_t fill = ' ') {
        chars_.resize(count < MaxLength ? count : MaxLength, static_cast<char>(fill));
    }

    friend bool operator==(const Text& a, const Text& b) { return a.chars_ == b.chars_; }
    friend bool operator==(const Text& a, std::string_view b) { return a.chars_ == b; }
    friend bool operator==(const Text& a, const char* b) { return a.chars_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << '"' << text.chars_ << '"'; }

    friend Text operator+(Text a, const Text& b) { return a += b; }
    friend Text operator+(Text a, std::string_view b) { return a += b; }
    friend Text operator+(Text a, const char* b) { return a += b; }
    friend Text operator+(Text a, std::uint8_t ch) { return a += ch; }

private:
    std::string chars_;
};

// The text without the blanks at its end.
inline Text TrimRight(const Text& text) {
    std::size_t length = text.size();
    while (length > 0 && text[length - 1] == ' ') --length;
    return text.Sub(0, length);
}

// The blanks at the text's start taken off.
inline void DropLeadingBlanks(Text& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == ' ') ++n;
    text.Erase(0, n);
}

// Position (from 1) of the last blank among the first `within` characters,
// 0 when there is none.
inline std::size_t LastBlank(const Text& text, std::size_t within) {
    for (std::size_t i = text.size() < within ? text.size() : within; i > 0; --i)
        if (text[i - 1] == ' ') return i;
    return 0;
}

}  // namespace quill
