// A text as a node message: the lines the editor makes of a text file it
// loads with F9, which the shell's --send and the web's form send byte for
// byte as F10 would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "runtime/files.h"

namespace quill {

// A message's lines, as the editor's window and list hold them.
inline constexpr int MessageWidth = 59;
inline constexpr int MessageCapacity = 700;

// The part of a line too long for cols that stays on it: up to its last
// blank within cols (a word longer than the line is cut at cols), blanks at
// its end dropped. It is taken off text, whose leading blanks go too.
Text SplitOffLine(Text& text, int cols);

// What becomes of a line longer than a text holds (255 characters): F9
// keeps its first part, as the editor always has; a send from the shell or
// the web splits it whole, so that nothing typed is lost.
enum class LongLines : std::uint8_t { KeepFirstPart, SplitWhole };

struct MessageText {
    std::vector<Text> Lines;  // CP437, each at most cols long
    bool Whole = true;  // false: the file held more lines than there is room for
    int Error = 0;      // the DOS code of a failed read
    bool Cut = false;   // lines too long: the reading stopped at its bound
    int Split = 0;      // the file's lines longer than cols, split at their blanks
};
// The file's lines from the first, in CP437 (a file that is UTF-8 with a
// character beyond ASCII converted, any other kept byte for byte), each
// split to cols, as many as capacity holds.
MessageText ReadMessageText(TextInFile& file, int cols, int capacity,
                            LongLines long_lines = LongLines::KeepFirstPart);

// The lines sent for a text read so: the editor's field gives the first
// line back without the blanks at its end before F10 acts, and an empty
// text is one empty line.
std::vector<std::string> SentLines(const MessageText& text);

}  // namespace quill
