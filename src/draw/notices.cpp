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
    return fitted.empty() ? 0 : width + gap * static_cast<int>(fitted.size() - 1);
}

std::vector<FittedNotice> FitNotices(std::span<const ScreenNotice> notices, int room, int gap) {
    // One that the room cannot hold even alone goes first.
    std::vector<std::size_t> held;
    for (std::size_t i = 0; i < notices.size(); ++i)
        if (static_cast<int>(notices[i].Forms.back().size()) + 2 <= room) held.push_back(i);
    for (std::size_t count = held.size(); count > 0; --count) {
        std::vector<std::size_t> form(count, 0);
        auto forms = [&](std::size_t i) -> const std::vector<Text>& { return notices[held[i]].Forms; };
        auto width = [&] {
            int cells = 0;
            for (std::size_t i = 0; i < count; ++i) cells += static_cast<int>(forms(i)[form[i]].size()) + 2 + (i > 0 ? gap : 0);
            return cells;
        };
        for (std::size_t shorter = count; shorter > 0 && width() > room;) {
            if (form[shorter - 1] + 1 < forms(shorter - 1).size())
                ++form[shorter - 1];
            else
                --shorter;
        }
        if (width() > room) continue;
        std::vector<FittedNotice> fitted;
        for (std::size_t i = 0; i < count; ++i) fitted.push_back({held[i], Framed(forms(i)[form[i]])});
        return fitted;
    }
    return {};
}

std::vector<FittedNotice> DrawNotices(std::span<const ScreenNotice> notices, int row, int left, int right, Attr plain,
                                      Attr alarm) {
    const int room = right - left + 1;
    const std::vector<FittedNotice> fitted = FitNotices(notices, room, 1);
    PutText(FillText(room, ' '), row, left, plain);
    int column = left + (room - FittedWidth(fitted, 1)) / 2;
    for (const FittedNotice& notice : fitted) {
        PutText(notice.Shown, row, column, notices[notice.Index].Look == NoticeLook::Alarm ? alarm : plain);
        column += static_cast<int>(notice.Shown.size()) + 1;
    }
    return fitted;
}

}  // namespace quill
