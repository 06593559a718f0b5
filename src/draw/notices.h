// What a screen tells the sysop beside its own contents, on a notice row or
// a frame line: notices, each in its forms from the longest to the
// shortest, the more urgent first. A place short of room tells them
// shorter, the less urgent before the more, and leaves the least urgent
// out only when even the shortest forms do not fit; a notice is never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/text.h"
#include "common/types.h"
#include "draw/display.h"

namespace quill {

// A notice that calls for the sysop (a caller waiting) stands out; the
// others are told in the place's own colours.
enum class NoticeLook : std::uint8_t { Plain, Alarm };
// Yellow on red, bold on a monochrome display.
inline constexpr Attr AlarmNoticeAttr = MakeAttr(Yellow, Red);

struct ScreenNotice {
    std::vector<Text> Forms;  // the longest first; none is empty
    NoticeLook Look = NoticeLook::Plain;
    friend bool operator==(const ScreenNotice&, const ScreenNotice&) = default;
};

// One notice as a place shows it: which of those given, and its form with a
// blank either side.
struct FittedNotice {
    std::size_t Index;
    Text Shown;
};

// The notices as room cells hold them, gap cells between two, in the order
// given: each, the more urgent first, in its longest form that leaves
// those after it room for their shortest; only when all would not fit in
// their shortest does the least urgent go. One that does not fit even alone
// goes first.
std::vector<FittedNotice> FitNotices(std::span<const ScreenNotice> notices, int room, int gap);
// The cells they take, gaps included.
int FittedWidth(const std::vector<FittedNotice>& fitted, int gap);

// A notice row: columns left to right blanked in plain, the notices in the
// middle, each in plain or alarm by its look, a blank between two. Only
// cells are drawn. Gives those shown.
std::vector<FittedNotice> DrawNotices(std::span<const ScreenNotice> notices, int row, int left, int right, Attr plain,
                                      Attr alarm);

}  // namespace quill
