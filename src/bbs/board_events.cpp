#include "bbs/board_events.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "bbs/history.h"
#include "runtime/code_page.h"
#include "runtime/halt.h"

namespace quill {

namespace {

using Json = nlohmann::ordered_json;
using Kind = BoardEvent::Kind;

struct KindName {
    Kind Of;
    const char* Name;
    bool Caller;  // tells of the caller on the node
    bool Alert;   // runs the sysop's alert program
};
constexpr KindName Kinds[] = {
    {Kind::Online, "online", true, false}, {Kind::Offline, "offline", true, false},
    {Kind::Status, "status", true, false}, {Kind::Chat, "chat", true, true},
    {Kind::Read, "read", false, true},     {Kind::Replaced, "replaced", false, false},
};

const KindName& KindOf(Kind kind) {
    for (const KindName& entry : Kinds)
        if (entry.Of == kind) return entry;
    return Kinds[0];
}

std::string TimeOf(const BoardEvent& event) {
    return IsoTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(event.UnixTime)));
}

}  // namespace

const char* EventName(Kind kind) { return KindOf(kind).Name; }

bool RunsAlert(Kind kind) { return KindOf(kind).Alert; }

std::string EventJson(const BoardEvent& event) {
    Json json = {{"time", TimeOf(event)}, {"event", EventName(event.What)}, {"node", event.Node}};
    if (KindOf(event.What).Caller) {
        json["name"] = Cp437ToUtf8(event.Record.Name.view());
        json["status"] = event.Record.Status;
        json["status_text"] = Cp437ToUtf8(StatusTextOf(event.Record).view());
    } else {
        json["id"] = event.MessageId;
        if (event.AfterMs) json["after"] = *event.AfterMs / 1000;
    }
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string EventText(const BoardEvent& event) {
    std::string line = TimeOf(event) + " node " + std::to_string(event.Node) + " " + EventName(event.What);
    if (KindOf(event.What).Caller) {
        line += ": " + Cp437ToTerminal(event.Record.Name.view());
        if (event.What != Kind::Offline) line += " (" + Cp437ToTerminal(StatusTextOf(event.Record).view()) + ")";
    } else if (event.What == Kind::Read) {
        line += ": the message was read" +
                (event.AfterMs ? " " + DurationText(*event.AfterMs).str() + " after it was sent" : std::string());
    } else {
        line += ": the message was replaced before it was read";
    }
    return WithoutControls(line) + "\n";
}

std::vector<std::pair<std::string, std::string>> EventEnvironment(const BoardEvent& event) {
    return {
        {"QUILLO_EVENT", EventName(event.What)},
        {"QUILLO_NODE", std::to_string(event.Node)},
        {"QUILLO_NAME", Cp437ToUtf8(event.Record.Name.view())},
        {"QUILLO_STATUS_TEXT", Cp437ToUtf8(StatusTextOf(event.Record).view())},
        {"QUILLO_TIME", TimeOf(event)},
    };
}

}  // namespace quill
