#include "bbs/node_table.h"

#include <algorithm>
#include <string>

namespace quill {

namespace {

// The units "since" counts in: each is used while the count stays below
// Below, the last for ever after.
struct SinceUnit {
    std::int64_t Ms;
    std::int64_t Below;
    char Letter;
};
constexpr std::int64_t Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;
constexpr SinceUnit SinceUnits[] = {{Second, 60, 's'}, {Minute, 60, 'm'}, {Hour, 24, 'h'}, {Day, 0, 'd'}};

const SinceUnit& UnitFor(std::int64_t elapsed) {
    for (const SinceUnit& unit : SinceUnits)
        if (elapsed / unit.Ms < unit.Below) return unit;
    return SinceUnits[std::size(SinceUnits) - 1];
}

// A clock read before the change (it never goes back) counts as no time.
std::int64_t Elapsed(const NodeState& node, std::int64_t now) {
    return *node.ChangedAt < now ? now - *node.ChangedAt : 0;
}

bool SameRequest(const NodeRecord& before, const NodeRecord& now) {
    return AsksForChat(before) && before.Name == now.Name;
}

}  // namespace

bool AsksForChat(const NodeRecord& record) { return Online(record) && ChatFlagSet(record); }

std::vector<int> TakeRecords(NodeTable& table, const std::vector<NodeRecord>& records, std::int64_t now) {
    std::vector<int> asking;
    const bool first = !table.Read;
    table.Read = true;
    const std::size_t known = table.Nodes.size();
    table.Nodes.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        NodeState& node = table.Nodes[i];
        const bool is_new = i >= known;
        if (first) {
            node.Record = records[i];
            continue;
        }
        if (AsksForChat(records[i]) && (is_new || !SameRequest(node.Record, records[i])))
            asking.push_back(static_cast<int>(i + 1));
        if (is_new || !(node.Record == records[i])) node.ChangedAt = now;
        node.Record = records[i];
    }
    return asking;
}

Text DurationText(std::int64_t ms) {
    const SinceUnit& unit = UnitFor(ms);
    return Text(std::to_string(std::max<std::int64_t>(ms, 0) / unit.Ms)) + unit.Letter;
}

std::int64_t UntilDurationChanges(std::int64_t ms) {
    // Every unit is a whole number of the one before: the text changes at
    // the next whole unit in force.
    const SinceUnit& unit = UnitFor(ms);
    return unit.Ms - std::max<std::int64_t>(ms, 0) % unit.Ms;
}

Text SinceText(const NodeState& node, std::int64_t now) {
    if (!node.ChangedAt) return "-";
    return DurationText(Elapsed(node, now));
}

std::optional<std::int64_t> UntilSinceChanges(const NodeState& node, std::int64_t now) {
    if (!node.ChangedAt) return std::nullopt;
    return UntilDurationChanges(Elapsed(node, now));
}

}  // namespace quill
