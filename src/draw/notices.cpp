/*
 * Fits notices into a row of limited width and draws them centred. DrawNotices has FitNotices
 * choose which to show and in what form, then uses FittedWidth to centre the result. Both must be
 * given the same gap, or the row would be off centre.
 */
#include "draw/notices.h"

#include "draw/draw.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

Text Framed(const Text& words) { return " " + words + " "; }

}  // namespace

int FittedWidth(const std::vector<FittedNotice>& fitted, int gap) {
    int width = 0;
    for (const FittedNotice& notice : fitted) width += static_cast<int>(notice.Shown.size());
    // The empty test comes first because size() - 1 is unsigned and would wrap at zero.
    return fitted.empty() ? 0 : width + gap * static_cast<int>(fitted.size() - 1);
}

std::vector<FittedNotice> FitNotices(std::span<const ScreenNotice> notices, int room, int gap) {
    // One that the room cannot hold even alone goes first.
    std::vector<std::size_t> held;
    // Each notice needs at least one form, since back() is undefined on an empty vector. The 2 is
    // for Framed's blanks.
    for (std::size_t i = 0; i < notices.size(); ++i)
        if (static_cast<int>(notices[i].Forms.back().size()) + 2 <= room) held.push_back(i);
    auto cells = [&](std::size_t i, std::size_t form) {
        return static_cast<int>(notices[held[i]].Forms[form].size()) + 2 + (i > 0 ? gap : 0);
    };
    for (std::size_t count = held.size(); count > 0; --count) {
        int shortest = 0;
        for (std::size_t i = 0; i < count; ++i) shortest += cells(i, notices[held[i]].Forms.size() - 1);
        if (shortest > room) continue;
        // Each, the more urgent first, in its longest form that leaves the
        // rest their shortest.
        std::vector<FittedNotice> fitted;
        int used = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::vector<Text>& forms = notices[held[i]].Forms;
            const int rest = shortest - cells(i, forms.size() - 1);
            // The last form always passes, because used + shortest never exceeds room, so form
            // stays in range. With room 20, gap 1 and form lengths {10, 4} and {8, 3}, the first
            // takes 12 cells and the second falls back to 3 letters, 18 cells in all.
            std::size_t form = 0;
            while (used + cells(i, form) + rest > room) ++form;
            used += cells(i, form);
            shortest = rest;
            fitted.push_back({held[i], Framed(forms[form])});
        }
        return fitted;
    }
    return {};
}

std::vector<FittedNotice> DrawNotices(std::span<const ScreenNotice> notices, int row, int left, int right, Attr plain,
                                      Attr alarm) {
    const int room = right - left + 1;
    const std::vector<FittedNotice> fitted = FitNotices(notices, room, 1);
    PutText(FillText(room, ' '), row, left, plain);
    // An odd spare cell ends up on the right.
    int column = left + (room - FittedWidth(fitted, 1)) / 2;
    for (const FittedNotice& notice : fitted) {
        PutText(notice.Shown, row, column, notices[notice.Index].Look == NoticeLook::Alarm ? alarm : plain);
        column += static_cast<int>(notice.Shown.size()) + 1;
    }
    return fitted;
}

}  // namespace quill
