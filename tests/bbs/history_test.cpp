// The history of sent messages: where it is kept, the lines of the log of
// before, and the times it keeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/history.h"
#include "runtime/code_page.h"
#include "support/environment_scope.h"

namespace quill {

namespace {

// Builds one entry the tests below vary. The caller holds a two-byte UTF-8 character and the
// second line is empty, so both have to survive writing and reading. Reason is filled for NotSent
// alone; with another result it stays as SentEntry leaves it.
SentEntry Sent(const std::string& id, int node, SendResult result = SendResult::Sent) {
    SentEntry entry;
    entry.Id = id;
    entry.Time = "2026-12-25T07:15:30+01:00";
    // Derived from Time so the two cannot disagree: 07:15:30 at +01:00 is 06:15:30 UTC. The
    // dereference needs a time that parses, so a new Time must keep its zone.
    entry.UnixTime = *ParseIsoTime(entry.Time);
    entry.Node = node;
    entry.Caller = "J\xC3\xBCrgen";
    entry.Lines = {"Hello", ""};
    entry.Result = result;
    entry.Via = "shell";
    entry.Path = "/srv/bbs/msg/NODE" + std::to_string(node) + ".RA";
    if (result == SendResult::NotSent) entry.Reason = "CONFIG.RA not found";
    return entry;
}

}  // namespace

// The board's store in its state place, the log of before beside it to
// take in; none kept where QUILLO_LOG is set and empty.
TEST(History, WhereTheHistoryIs) {
    {
        // A nullopt unsets the variable, so with both QUILLO names gone the two paths fall back to
        // XDG_STATE_HOME, in a quillomatic directory below it.
        EnvironmentScope state({{"QUILLO_LOG", std::nullopt}, {"QUILLO_STATE", std::nullopt}, {"XDG_STATE_HOME", "/var/state"}});
        const std::optional<StoreOptions> place = HistoryStoreOptions();
        ASSERT_TRUE(place);
        EXPECT_EQ(place->Path, "/var/state/quillomatic/board.db");
        EXPECT_EQ(place->ImportLog, "/var/state/quillomatic/sent.jsonl");
    }
    {
        // QUILLO_STATE is itself the directory of board.db, with no quillomatic below it.
        // QUILLO_LOG moves only the log to import, not the store.
        EnvironmentScope set({{"QUILLO_LOG", "/tmp/mine.jsonl"}, {"QUILLO_STATE", "/srv/board"}});
        const std::optional<StoreOptions> place = HistoryStoreOptions();
        ASSERT_TRUE(place);
        EXPECT_EQ(place->Path, "/srv/board/board.db");
        EXPECT_EQ(place->ImportLog, "/tmp/mine.jsonl") << "the log of before, wherever it was";
    }
    {
        // Empty is not the same as unset: unset above still gave a history, empty gives none.
        EnvironmentScope off({{"QUILLO_LOG", ""}, {"QUILLO_STATE", "/srv/board"}});
        EXPECT_FALSE(HistoryStoreOptions());
        EXPECT_EQ(BoardStoreOptions().Path, "/srv/board/board.db") << "the web's sessions are kept all the same";
    }
    {
        // HOME has to go as well, being the last place to fall back on. The history then answers
        // with no options at all, the board's store with an empty path.
        EnvironmentScope nowhere(
            {{"QUILLO_LOG", std::nullopt}, {"QUILLO_STATE", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"HOME", std::nullopt}});
        EXPECT_FALSE(HistoryStoreOptions());
        EXPECT_EQ(BoardStoreOptions().Path, "");
    }
}

TEST(History, LinesReadBackAsTheyWereWritten) {
    // NotSent, because only then does the entry carry a reason, which the list of keys below
    // requires.
    const SentEntry entry = Sent("a1", 3, SendResult::NotSent);
    const std::string line = SentLine(entry);
    ASSERT_EQ(line.back(), '\n');
    // The first newline is also the last byte, so a reader that splits the log at newlines gets
    // the entry whole.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const nlohmann::json json = nlohmann::json::parse(line);
    for (const char* key : {"id", "time", "node", "caller", "lines", "result", "reason", "via"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(json["result"], "not sent");
    HistoryLine back = ParseHistoryLine(line);
    ASSERT_TRUE(back.Sent);
    EXPECT_EQ(back.Sent->Caller, entry.Caller);
    EXPECT_EQ(back.Sent->Lines, entry.Lines);
    EXPECT_EQ(back.Sent->Reason, entry.Reason);
    EXPECT_EQ(back.Sent->UnixTime, entry.UnixTime);

    HistoryLine read = ParseHistoryLine(EventLine({"a1", std::nullopt, 0, MessageEvent::Read}));
    ASSERT_TRUE(read.Event);
    EXPECT_FALSE(read.Event->Time) << "read while nobody looked";
    // In turn: nothing, a cut object, an array, an id that is a number, an event of no known name,
    // and an id with nothing to say about it. Each must give neither a Sent nor an Event.
    for (const char* damaged : {"", "{", "[1,2]", R"({"id":1})", R"({"id":"x","event":"eaten"})", R"({"id":"x"})"})
        EXPECT_FALSE(ParseHistoryLine(damaged).Sent || ParseHistoryLine(damaged).Event) << damaged;
}

// The offset is taken off to reach UTC: 19:00:10 at -05:00 is 00:00:10 the next day, hence 10. A
// time without a zone is refused rather than taken as local.
TEST(History, IsoTimesWithTheirZone) {
    EXPECT_EQ(ParseIsoTime("1970-01-01T01:00:00+01:00"), 0);
    EXPECT_EQ(ParseIsoTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ParseIsoTime("1969-12-31T19:00:10-05:00"), 10);
    EXPECT_FALSE(ParseIsoTime("yesterday"));
    EXPECT_FALSE(ParseIsoTime("2026-12-25T07:15:30"));
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(ParseIsoTime(IsoTime(now)), std::chrono::system_clock::to_time_t(now));
}

// The hand-written JSON of a message is the library's compact dump, byte
// for byte, whatever its texts hold: escapes, controls, characters of every
// length, and bytes that start no character (U+FFFD in their place).
TEST(History, MessageJsonIsTheLibrarysDumpByteForByte) {
    using Json = nlohmann::ordered_json;
    // Builds the expected text through the library. ordered_json keeps keys in the order they are
    // added, so the order of these statements is part of what is compared.
    auto reference = [](const SentMessage& message, bool question_marks) {
        auto text = [&](const std::string& value) { return Json(question_marks ? Utf8WithoutControls(value) : value); };
        const SentEntry& sent = message.Sent;
        Json json = {{"id", text(sent.Id)}, {"time", text(sent.Time)}, {"node", sent.Node}};
        json["caller"] = sent.Caller ? text(*sent.Caller) : Json(nullptr);
        json["lines"] = Json::array();
        for (const std::string& line : sent.Lines) json["lines"].push_back(text(line));
        json["result"] = sent.Result == SendResult::NotSent ? "not sent" : sent.Result == SendResult::Sent ? "sent" : "replaced unseen";
        // Reason and path are left out when they do not apply, while caller, read and replaced
        // stay as keys and hold null.
        if (sent.Result == SendResult::NotSent) json["reason"] = text(sent.Reason);
        json["via"] = text(sent.Via);
        if (!sent.Path.empty()) json["path"] = text(sent.Path);
        // Three answers: null for not read, "unknown" for read at no known time, else the time. A
        // replacement without a time shows as null.
        json["read"] = message.Read ? (message.Read->Time ? text(*message.Read->Time) : Json("unknown")) : Json(nullptr);
        json["replaced"] = message.Replaced && message.Replaced->Time ? text(*message.Replaced->Time) : Json(nullptr);
        // No indent, UTF-8 left unescaped, and the replace handler, since the default one throws
        // on bytes that are not UTF-8.
        std::string dumped = json.dump(-1, ' ', false, Json::error_handler_t::replace);
        // The library leaves DEL raw, so it is escaped here. Byte 0x7F is never part of a longer
        // UTF-8 character, so no other character is touched.
        for (std::size_t at = 0; (at = dumped.find('\x7f', at)) != std::string::npos;) dumped.replace(at, 1, "\\u007f");
        return dumped + "\n";
    };
    // The text with a NUL gives its length, 17, or it would end at that NUL. The C1 text is split
    // before "31m" because a hex escape would swallow the digits.
    const std::vector<std::string> texts = {
        "plain", "", "quote \" and \\ backslash", "tab\there, new\nline, \r \b \f", std::string("nul \0 one \x01 esc \x1b", 17),
        "del \x7f", "C1 \xC2\x85 and \xC2\x9B" "31m", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80", "cut \xC3", "lone \x80 byte",
        "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "past the last \xF4\x90\x80\x80", "\xE2\x82 cut in the middle",
        "slash / and </script>"};
    for (const std::string& text : texts)
        for (SendResult result : {SendResult::Sent, SendResult::NotSent, SendResult::ReplacedUnseen}) {
            SCOPED_TRACE(text);
            SentMessage message{Sent(text, 3, result), std::nullopt, std::nullopt};
            message.Sent.Caller = text;
            message.Sent.Lines = {text, "second " + text};
            // Set for every result, so a reason printed for anything but NotSent shows up as a
            // difference.
            message.Sent.Reason = text;
            message.Sent.Path = text;
            message.Read = EventEntry{text, text, 0, MessageEvent::Read};
            // Covers the "unknown" reading; the other two results keep the text as their time.
            if (result == SendResult::Sent) message.Read->Time.reset();
            if (result == SendResult::ReplacedUnseen) message.Replaced = EventEntry{text, text, 0, MessageEvent::Replaced};
            EXPECT_EQ(MessageJson(message), reference(message, false));
            EXPECT_EQ(MessageJson(message, JsonControls::AsQuestionMarks), reference(message, true));
        }
}

// The web's document holds each message as --history --json prints its
// line, in order; a text that is no UTF-8 is marked, never thrown over.
TEST(History, TheDocumentOfMessagesHoldsEachAsItsLine) {
    EXPECT_EQ(nlohmann::json::parse(MessagesJson({})), nlohmann::json::parse(R"({"messages":[]})"));

    SentMessage read{Sent("a", 1), {}, {}};
    read.Read = EventEntry{"a", "2026-12-25T07:19:02+01:00", 0, MessageEvent::Read};
    SentMessage broken{Sent("b", 2, SendResult::NotSent), {}, {}};
    // 0xFF occurs nowhere in UTF-8, so it comes back as U+FFFD, the bytes EF BF BD, and the quotes
    // must be escaped for the document to parse.
    broken.Sent.Caller = "\"quoted\" \xFF";
    const nlohmann::json document = nlohmann::json::parse(MessagesJson({read, broken}));
    ASSERT_EQ(document.size(), 1u);
    ASSERT_EQ(document["messages"].size(), 2u);
    EXPECT_EQ(document["messages"][0], nlohmann::json::parse(MessageJson(read)));
    EXPECT_EQ(document["messages"][1], nlohmann::json::parse(MessageJson(broken)));
    EXPECT_EQ(document["messages"][0]["read"], "2026-12-25T07:19:02+01:00");
    EXPECT_EQ(document["messages"][1]["caller"], "\"quoted\" \xEF\xBF\xBD");
}

}  // namespace quill
