// The board's events as programs and people take them: each kind's line,
// its JSON and an alert program's settings, with and without a caller.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bbs/board_events.h"
#include "bbs/history.h"
#include "bbs/node_fields.h"

namespace quill {

namespace {

using Kind = BoardEvent::Kind;

// Time, node and message id are fixed, so that cases differ only in kind, record and delay.
// Leaving out after_ms stands for a delay nobody knows.
BoardEvent Event(Kind kind, const NodeRecord& record, std::optional<std::int64_t> after_ms = std::nullopt) {
    BoardEvent event;
    event.What = kind;
    event.UnixTime = 1'798'182'930;
    event.Node = 3;
    event.Record = record;
    event.AfterMs = after_ms;
    event.MessageId = "3f0c9e21a4b87d15";
    return event;
}

std::vector<std::string> KeysOf(const std::string& line) {
    std::vector<std::string> keys;
    // ordered_json keeps the keys in the order they were written; plain json would sort them, and
    // the callers compare the order too.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(line);
    for (const auto& item : json.items()) keys.push_back(item.key());
    return keys;
}

}  // namespace

TEST(BoardEvents, EachKindsLineWithAndWithoutACaller) {
    NodeRecord ann;
    ann.Name = "Ann";
    // The expected lines below show this status as "Reading/posting messages"; the untouched
    // record of nobody shows as "Browsing in Menus".
    ann.Status = 2;
    const NodeRecord nobody;
    // Made with IsoTime from the event's own time, so the expected start of a line follows the
    // form IsoTime gives. The kind passed here does not matter, as Event gives each one the same
    // time.
    const std::string at =
        IsoTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(Event(Kind::Read, ann).UnixTime))) +
        " node 3 ";
    // Delays go in as milliseconds and come out in words: 240'000 is "4m" and 31'000 is "31s".
    // Without a caller, a status takes the name's place, offline stands alone, and a read turns to
    // "the message was read". Replaced reads the same either way.
    const struct {
        BoardEvent Told;
        std::string Line;
    } cases[] = {
        {Event(Kind::Online, ann), "online: Ann (Reading/posting messages)"},
        {Event(Kind::Online, nobody), "online: Browsing in Menus"},
        {Event(Kind::Offline, ann), "offline: Ann"},
        {Event(Kind::Offline, nobody), "offline"},
        {Event(Kind::Status, ann), "status: Ann (Reading/posting messages)"},
        {Event(Kind::Status, nobody), "status: Browsing in Menus"},
        {Event(Kind::Chat, ann), "chat: Ann (Reading/posting messages)"},
        {Event(Kind::Chat, nobody), "chat: Browsing in Menus"},
        {Event(Kind::Read, ann, 240'000), "read: Ann read the message 4m after it was sent"},
        {Event(Kind::Read, ann), "read: Ann read the message"},
        {Event(Kind::Read, nobody, 31'000), "read: the message was read 31s after it was sent"},
        {Event(Kind::Read, nobody), "read: the message was read"},
        {Event(Kind::Replaced, ann), "replaced: the message was replaced before it was read"},
        {Event(Kind::Replaced, nobody), "replaced: the message was replaced before it was read"},
    };
    for (const auto& c : cases) {
        // Names the failing case, as they all share one expectation.
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(EventText(c.Told), at + c.Line + "\n");
    }
    // A name that looks like a place in a line is only a name.
    NodeRecord odd;
    // If the finished line were searched again for places to fill, this name could be swapped for
    // other text.
    odd.Name = "{status}";
    EXPECT_EQ(EventText(Event(Kind::Offline, odd)), at + "offline: {status}\n");
}

// What each kind carries, in its JSON and as an alert program's settings:
// the caller's fields an event carries, or the message and its reader.
TEST(BoardEvents, EachKindCarriesItsFields) {
    NodeRecord ann;
    ann.Name = "Ann";
    // The expected keys are these three, then the fields marked InEvent in the order of
    // NodeFields. A field newly marked there joins the expectation without a change here.
    std::vector<std::string> caller = {"time", "event", "node"};
    for (const NodeField& field : NodeFields())
        if (field.InEvent) caller.push_back(field.Key);
    // Keys are listed in the order they must appear; Alert is the answer expected from RunsAlert,
    // true here for Chat and Read.
    const struct {
        Kind Of;
        std::vector<std::string> Keys;
        bool Alert;
    } kinds[] = {
        {Kind::Online, caller, false},
        {Kind::Offline, caller, false},
        {Kind::Status, caller, false},
        {Kind::Chat, caller, true},
        {Kind::Read, {"time", "event", "node", "name", "id", "after"}, true},
        {Kind::Replaced, {"time", "event", "node", "id"}, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(EventName(kind.Of));
        // Only a read knows how long after.
        const BoardEvent event = Event(kind.Of, ann, kind.Of == Kind::Read ? std::optional<std::int64_t>(31'000) : std::nullopt);
        const std::string json = EventJson(event);
        // Compares whole lists, so a missing, extra or misplaced key fails.
        EXPECT_EQ(KeysOf(json), kind.Keys);
        EXPECT_EQ(nlohmann::json::parse(json)["event"], EventName(kind.Of));
        EXPECT_EQ(RunsAlert(kind.Of), kind.Alert);
        std::vector<std::string> settings;
        for (const auto& [name, value] : EventEnvironment(event)) settings.push_back(name);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(settings.size(), kind.Keys.size());
        for (std::size_t i = 0; i < settings.size(); ++i) {
            // A setting's name is the JSON key at the same position, in upper case after the
            // prefix: "after" becomes "QUILLO_AFTER".
            std::string upper = kind.Keys[i];
            for (char& c : upper) c = AsciiUpper(c);
            EXPECT_EQ(settings[i], "QUILLO_" + upper);
        }
    }
    const nlohmann::json read = nlohmann::json::parse(EventJson(Event(Kind::Read, ann, 31'000)));
    EXPECT_EQ(read["name"], "Ann");
    // The JSON carries whole seconds as a number: 31'000 ms gives 31.
    EXPECT_EQ(read["after"], 31);
    EXPECT_EQ(read["id"], "3f0c9e21a4b87d15");
    // Two kinds of absence differ: without a caller the name reads as null, while without a known
    // delay there is no "after" key at all.
    EXPECT_TRUE(nlohmann::json::parse(EventJson(Event(Kind::Read, NodeRecord{})))["name"].is_null());
    EXPECT_FALSE(nlohmann::json::parse(EventJson(Event(Kind::Read, ann))).contains("after"));
}

}  // namespace quill
