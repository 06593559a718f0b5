// Notices fitted to the room of a place: the more urgent keep their longer
// forms, the least urgent is left out last, and no notice is ever cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/notices.h"

namespace quill {

namespace {

const ScreenNotice Chat{{"Node 3 wants to chat! (since 14:05)", "Node 3 wants to chat!", "Chat: node 3"},
                        NoticeLook::Alarm};
const ScreenNotice Trouble{{"USERON.BBS not a regular file", "USERON.BBS not a file"}, NoticeLook::Plain};
const ScreenNotice Said{{"USERON.BBS: the records past node 999 are left out"}, NoticeLook::Plain};

std::string Shown(const std::vector<ScreenNotice>& notices, int room) {
    std::string shown;
    for (const FittedNotice& notice : FitNotices(notices, room, 1)) shown += "[" + notice.Shown.str() + "]";
    return shown;
}

TEST(FitNotices, TheMoreUrgentKeepTheirWordsAndTheLeastUrgentGoesLast) {
    struct Case {
        std::vector<ScreenNotice> Notices;
        int Room;
        std::string Shown;
    };
    const Case cases[] = {
        {{}, 60, ""},
        {{Chat, Trouble}, 80, "[ Node 3 wants to chat! (since 14:05) ][ USERON.BBS not a regular file ]"},
        {{Chat, Trouble}, 61, "[ Node 3 wants to chat! (since 14:05) ][ USERON.BBS not a file ]"},
        // What the more urgent gives up, the less urgent may use.
        {{Chat, Trouble}, 60, "[ Node 3 wants to chat! ][ USERON.BBS not a regular file ]"},
        {{Chat, Trouble}, 46, "[ Chat: node 3 ][ USERON.BBS not a regular file ]"},
        {{Chat, Trouble}, 38, "[ Chat: node 3 ][ USERON.BBS not a file ]"},
        // Left out, the least urgent gives the others back their room.
        {{Chat, Trouble}, 37, "[ Node 3 wants to chat! (since 14:05) ]"},
        {{Chat, Trouble}, 16, "[ Chat: node 3 ]"},
        {{Chat, Trouble}, 13, ""},
        // A notice of one form is never cut: it goes, and what is behind it
        // may stay.
        {{Said, Chat}, 40, "[ Node 3 wants to chat! (since 14:05) ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(c.Notices, c.Room), c.Shown) << "room " << c.Room;
}

}  // namespace

}  // namespace quill
