#include "bbs/message_text.h"

#include <algorithm>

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
// Kept to their first 255 characters, each line is read up to RawLineKeep
// bytes; split whole, all lines together up to what a full message could
// hold, four bytes a character, and the reading stops there, cut.
std::vector<std::string> ReadFileLines(TextInFile& file, int cols, int capacity, LongLines long_lines, bool& cut_off) {
    const bool whole = long_lines == LongLines::SplitWhole;
    std::size_t budget = static_cast<std::size_t>(capacity + 1) * static_cast<std::size_t>(cols) * 4;
    std::vector<std::string> raw;
    Utf8Check check;
    std::string line;
    bool cut = false;
    while (static_cast<int>(raw.size()) <= capacity && ReadRawLine(file, line, whole ? budget : RawLineKeep, cut)) {
        // The line end counts, so that a character cannot begin on one line
        // and end on the next; of a line cut short its cut-off end does not.
        check.Add(cut ? line : line + '\n', cut);
        if (whole) budget -= line.size();
        raw.push_back(std::move(line));
        if (whole && cut) {
            cut_off = true;
            break;
        }
    }
    if (!check.IsUtf8()) return raw;
    for (std::string& bytes : raw) bytes = Utf8ToCp437(bytes);
    return raw;
}

// The line whole in pieces of cols, split as SplitOffLine splits one: a
// text's room at a time, which holds more than a piece. False when the
// list filled up before the line's end.
bool SplitWholeLine(std::string line, int cols, int capacity, std::vector<Text>& pieces) {
    const auto width = static_cast<std::size_t>(cols);
    auto room = [&] { return static_cast<int>(pieces.size()) < capacity; };
    for (; room() && line.size() > width;) {
        Text part(line.substr(0, Text::MaxLength));
        const std::size_t before = part.size();
        pieces.push_back(SplitOffLine(part, cols));
        line.erase(0, before - part.size());
        line.erase(0, std::min(line.size(), line.find_first_not_of(' ')));
    }
    if (!room()) return false;
    pieces.emplace_back(line);
    return true;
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

MessageText ReadMessageText(TextInFile& file, int cols, int capacity, LongLines long_lines) {
    MessageText text;
    bool cut_off = false;
    for (std::string& line : ReadFileLines(file, cols, capacity, long_lines, cut_off)) {
        // Kept to its first part: as a text holds it.
        if (long_lines == LongLines::KeepFirstPart) line = Text(line).str();
        if (line.size() > static_cast<std::size_t>(cols)) ++text.Split;
        text.Whole = SplitWholeLine(std::move(line), cols, capacity, text.Lines);
        if (!text.Whole) break;
    }
    text.Error = file.Error;
    text.Cut = file.Cut || cut_off;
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
