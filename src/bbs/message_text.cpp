#include "bbs/message_text.h"

#include "runtime/code_page.h"

namespace quill {

namespace {

// A line's first 255 characters take up to four bytes each in UTF-8: that
// much of every line is read before the file's encoding is known.
constexpr std::size_t RawLineKeep = Text::MaxLength * 4;

// The file's lines in CP437, as many as the list could hold and one more.
// A file that is UTF-8 throughout, with a character beyond ASCII, is
// converted (a character the code page lacks takes its plain form or '?');
// any other file, a CP437 one from DOS among them, is kept byte for byte.
// Either way a line keeps its first 255 characters.
std::vector<Text> ReadFileLines(TextInFile& file, int capacity) {
    std::vector<std::string> raw;
    Utf8Check check;
    std::string line;
    bool cut = false;
    while (static_cast<int>(raw.size()) <= capacity && ReadRawLine(file, line, RawLineKeep, cut)) {
        // The line end counts, so that a character cannot begin on one line
        // and end on the next; of a line cut short its cut-off end does not.
        check.Add(cut ? line : line + '\n', cut);
        raw.push_back(std::move(line));
    }
    const bool utf8 = check.IsUtf8();
    std::vector<Text> lines;
    lines.reserve(raw.size());
    for (const std::string& bytes : raw) lines.emplace_back(utf8 ? Utf8ToCp437(bytes) : bytes);
    return lines;
}

}  // namespace

Text SplitOffLine(Text& text, int cols) {
    const auto width = static_cast<std::size_t>(cols);
    std::size_t p = LastBlank(text, width);
    if (p == 0) p = width;
    Text piece = TrimRight(text.Sub(0, p));
    text.Erase(0, p);
    DropLeadingBlanks(text);
    return piece;
}

MessageText ReadMessageText(TextInFile& file, int cols, int capacity) {
    MessageText text;
    auto full = [&] { return static_cast<int>(text.Lines.size()) >= capacity; };
    for (Text line : ReadFileLines(file, capacity)) {
        text.Whole = !full();
        while (text.Whole && line.size() > static_cast<std::size_t>(cols)) {
            text.Lines.push_back(SplitOffLine(line, cols));
            text.Whole = !full();
        }
        if (!text.Whole) break;
        text.Lines.push_back(line);
    }
    text.Error = file.Error;
    text.Cut = file.Cut;
    return text;
}

std::vector<std::string> SentLines(const MessageText& text) {
    std::vector<std::string> lines;
    for (const Text& line : text.Lines) lines.push_back(line.str());
    if (lines.empty()) lines.emplace_back();
    lines.front() = TrimRight(Text(lines.front())).str();
    return lines;
}

}  // namespace quill
