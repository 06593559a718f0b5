#include "bbs/board_events.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>
#include <nlohmann/json.hpp>

#include "bbs/history.h"
#include "bbs/node_fields.h"
#include "runtime/code_page.h"
#include "runtime/halt.h"

namespace quill {

namespace {

using Json = nlohmann::ordered_json;
using Kind = BoardEvent::Kind;

// What an event tells besides its time, its kind and its node.
enum Carries : std::uint8_t {
    CallerFields = 1,  // the fields of the caller's record an event carries (bbs/node_fields.h)
    ReaderName = 2,    // the name of the caller on the node, null for none
    MessageFields = 4, // the message's id and, where known, how long after it was sent
};

// Each kind: its name, whether the sysop's alert program runs for it, what
// it carries, and its line for people with a caller on the node and
// without one. In a line {name} is the caller's name, {status} what the
// caller does, {after} " 4m after it was sent" where that is known.
struct KindRow {
    Kind Of;
    const char* Name;
    bool Alert;
    std::uint8_t Fields;
    const char* WithCaller;
    const char* WithoutCaller;
};
constexpr KindRow Kinds[] = {
    {Kind::Online, "online", false, CallerFields, "{name} ({status})", "{status}"},
    {Kind::Offline, "offline", false, CallerFields, "{name}", ""},
    {Kind::Status, "status", false, CallerFields, "{name} ({status})", "{status}"},
    {Kind::Chat, "chat", true, CallerFields, "{name} ({status})", "{status}"},
    {Kind::Read, "read", true, ReaderName | MessageFields, "{name} read the message{after}",
     "the message was read{after}"},
    {Kind::Replaced, "replaced", false, MessageFields, "the message was replaced before it was read",
     "the message was replaced before it was read"},
};

// A row for every kind, in the kinds' order: a kind is its row's index.
constexpr bool EveryKindInOrder() {
    for (std::size_t i = 0; i < std::size(Kinds); ++i)
        if (Kinds[i].Of != static_cast<Kind>(i)) return false;
    return std::size(Kinds) == static_cast<std::size_t>(Kind::Replaced) + 1;
}
static_assert(EveryKindInOrder());

const KindRow& KindOf(Kind kind) { return Kinds[static_cast<std::size_t>(kind)]; }

std::string TimeOf(const BoardEvent& event) {
    return IsoTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(event.UnixTime)));
}

Json JsonOf(const BoardEvent& event) {
    const KindRow& kind = KindOf(event.What);
    Json json = {{"time", TimeOf(event)}, {"event", kind.Name}, {"node", event.Node}};
    if (kind.Fields & CallerFields)
        for (const NodeField& field : NodeFields())
            if (field.InEvent) json[field.Key] = field.Value(event.Node, event.Record);
    if (kind.Fields & ReaderName)
        json["name"] = Online(event.Record) ? Json(Cp437ToUtf8(event.Record.Name.view())) : Json(nullptr);
    if (kind.Fields & MessageFields) {
        json["id"] = event.MessageId;
        if (event.AfterMs) json["after"] = *event.AfterMs / 1000;
    }
    return json;
}

// The template with its places filled, in the terminal's charset; what
// fills a place (a caller's name) is never read as a place itself.
std::string Filled(std::string_view words, const BoardEvent& event) {
    const std::string after =
        event.AfterMs ? " " + DurationText(*event.AfterMs).str() + " after it was sent" : std::string();
    const struct {
        std::string_view Place;
        std::string Text;
    } places[] = {
        {"{name}", Cp437ToTerminal(event.Record.Name.view())},
        {"{status}", Cp437ToTerminal(StatusTextOf(event.Record).view())},
        {"{after}", after},
    };
    std::string line;
    while (!words.empty()) {
        const auto place = std::find_if(std::begin(places), std::end(places),
                                        [&](const auto& p) { return words.starts_with(p.Place); });
        if (place == std::end(places)) {
            line += words.front();
            words.remove_prefix(1);
            continue;
        }
        line += place->Text;
        words.remove_prefix(place->Place.size());
    }
    return line;
}

}  // namespace

const char* EventName(Kind kind) { return KindOf(kind).Name; }

bool RunsAlert(Kind kind) { return KindOf(kind).Alert; }

std::string EventJson(const BoardEvent& event) {
    return JsonOf(event).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string EventText(const BoardEvent& event) {
    const KindRow& kind = KindOf(event.What);
    const std::string words = Filled(Online(event.Record) ? kind.WithCaller : kind.WithoutCaller, event);
    const std::string line =
        TimeOf(event) + " node " + std::to_string(event.Node) + " " + kind.Name + (words.empty() ? "" : ": " + words);
    return WithoutControls(line) + "\n";
}

std::vector<std::pair<std::string, std::string>> EventEnvironment(const BoardEvent& event) {
    std::vector<std::pair<std::string, std::string>> settings;
    const Json json = JsonOf(event);
    for (const auto& item : json.items()) {
        std::string name = "QUILLO_" + item.key();
        for (char& c : name) c = AsciiUpper(c);
        const Json& value = item.value();
        settings.emplace_back(name, value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump());
    }
    return settings;
}

}  // namespace quill
