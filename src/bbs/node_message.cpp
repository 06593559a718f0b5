/*
 * Builds the bytes of a node message, turns node numbers into file names and back, and works out
 * the path a message goes to. Sending starts from a ConfigRead: TargetIn checks the configuration,
 * then the number typed, then the path, and the first failure becomes the reason given. Its
 * callers differ only in the function they pass to find the file. Looking for waiting messages
 * goes the other way, from the names in the directory to node numbers. Nothing here writes or
 * removes a file.
 */
#include "bbs/node_message.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "bbs/dos_path.h"
#include "bbs/node_number.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/paths.h"

namespace quill {

namespace {

// The BBS's display codes: 0B "[" and two hex digits set the colour, 06 "A"
// is the caller's name, 0C clears the screen, 01 waits for Enter.
constexpr char Colour = '\x0B';
constexpr char CallerName = '\x06';
constexpr char ClearScreenCode = '\x0C';
constexpr char WaitForEnter = '\x01';
constexpr char Rule = '\xC4';
constexpr int RuleLength = 78;
constexpr char EnterCorner = '\xD9';  // the end of the <--' drawn for Enter

// Gives four bytes: "0B" becomes 0B, "[", "0", "B". The digits are not checked, so a caller passes
// exactly two.
std::string ColourCode(const char* hex) { return std::string(1, Colour) + "[" + hex; }

std::string Header() {
    return ColourCode("0B") + " Message to:" + ColourCode("0E") + " " + CallerName + "A" + " " + ColourCode("0B") +
           " From The Sysop Via " + ColourCode("0D") + "Quillomatic";
}

}  // namespace

std::string NodeMessageBytes(std::span<const std::string_view> lines) {
    std::string out;
    AppendTextLine(out, std::string(1, ClearScreenCode));
    AppendTextLine(out, Header());
    AppendTextLine(out, ColourCode("01") + std::string(RuleLength, Rule));
    AppendTextLine(out, "");
    AppendTextLine(out, ColourCode("0F"));
    AppendTextLine(out, "");
    for (std::string_view line : lines) AppendTextLine(out, line);
    AppendTextLine(out, ColourCode("0A"));
    AppendTextLine(out, "");
    // The std::string comes first because a bare literal plus a char would move the pointer
    // instead of appending. The wait code stands last, so that the whole message is on the screen
    // before the BBS stops for Enter.
    AppendTextLine(out, std::string("Press <") + Rule + Rule + EnterCorner + " to Continue" + WaitForEnter);
    return out;
}

// The text goes in unchecked; NodeOfMessageName relies on this and passes an empty one to get the
// fixed parts, NODE.RA.
std::string NodeMessageName(std::string_view node_number_text) {
    return "NODE" + std::string(node_number_text) + ".RA";
}

// Takes what stands between NODE and .RA as the number, then builds the name again from it and
// compares. For node12.ra the fixed part is 7 characters and the dot is at 4, so the 2 characters
// from 4 on, "12", are the digits.
int NodeOfMessageName(const std::string& name) {
    const std::string around = NodeMessageName("");
    const std::size_t fixed = around.size(), before = around.find('.');
    // One to NodeNumberWidth characters must be left for the number, which also keeps std::stoi
    // below within range.
    if (name.size() <= fixed || name.size() > fixed + NodeNumberWidth) return 0;
    const std::string digits = name.substr(before, name.size() - fixed);
    if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return SameNameAnyCase(name, NodeMessageName(digits)) ? std::stoi(digits) : 0;
}

NotSentReason ConfigNotRead(const ConfigRead& config) {
    const std::string words = ProblemWords(config.Problem, config.Config.Drive);
    // Without a path the words stand alone in Lead; with one they follow it in Tail, whose leading
    // space keeps Whole readable.
    if (config.Config.Path.empty()) return {words, "", ""};
    return {"", config.Config.Path, " " + words};
}

namespace {

using FileToWrite = std::function<BbsPath(std::string_view name)>;

NodeMessageTarget TargetIn(const ConfigRead& config, const Text& node_number_text, const FileToWrite& to_write) {
    if (!config.Ok()) return {Text(), ConfigNotRead(config)};
    // Esc at the node prompt takes an empty number too: no node reads NODE.RA.
    if (node_number_text.empty() || node_number_text == "0") return {Text(), {"no node number given", "", ""}};
    // Every problem is refused here, an unset RA too: the message never
    // goes to the root directory instead.
    BbsPath node = to_write(NodeMessageName(node_number_text.view()));
    if (!node.Ok()) return {Text(), {PathProblemText(node), "", ""}};
    return {Text(node.Path), {}};
}

}  // namespace

NodeMessageTarget NodeMessageTargetIn(const ConfigRead& config, const Text& node_number_text) {
    return TargetIn(config, node_number_text,
                    [&config](std::string_view name) { return BbsFileToWrite(config.MessageDirectory, name); });
}

NodeMessageTarget NodeMessageTargetIn(const ConfigRead& config, const Text& node_number_text,
                                      const BbsDirectoryToWrite& directory) {
    // Here config only tells whether CONFIG.RA was read; the directory passed must be the one it
    // names.
    return TargetIn(config, node_number_text,
                    [&directory](std::string_view name) { return directory.FileToWrite(name); });
}

bool NodeMessageFile(std::string_view name) { return NodeOfMessageName(std::string(name)) > 0; }

NodeMessageTarget FindNodeMessageTarget(const Text& node_number_text) {
    return NodeMessageTargetIn(ReadConfigRecord(), node_number_text);
}

WaitingMessages FindWaitingMessagesIn(const ConfigRead& config) {
    WaitingMessages waiting;
    if (!config.Ok()) return waiting;
    // The directory itself, found in any case as a send finds it.
    const std::string itself = ".";
    BbsPath place = FindBbsFile(config.MessageDirectory, itself);
    if (!place.Ok()) return waiting;
    // Cuts off the "." that was added for the search, leaving the directory as it is really
    // spelled.
    waiting.Directory = place.Path.substr(0, place.Path.size() - itself.size());
    std::error_code error;
    // The error code keeps the iterator from throwing: a directory that cannot be opened gives no
    // nodes, and a failure midway keeps those found so far.
    for (std::filesystem::directory_iterator it(waiting.Directory, error), end; !error && it != end;
         it.increment(error))
        if (int node = NodeOfMessageName(it->path().filename().string()); node > 0) waiting.Nodes.push_back(node);
    // A directory has no order of its own; sorting by number puts 2 before 10, as names would not.
    std::sort(waiting.Nodes.begin(), waiting.Nodes.end());
    return waiting;
}

WaitingMessages FindWaitingMessages() { return FindWaitingMessagesIn(ReadConfigRecord()); }

}  // namespace quill
