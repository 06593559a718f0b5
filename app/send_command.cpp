#include "app/send_command.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/status_file.h"
#include "bbs/file_problem.h"
#include "bbs/node_message.h"
#include "editor/editor_run.h"
#include "editor/import.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"

namespace quill {

namespace {

const char* const StandardInput = "-";

// The file named on the command line, read as ReadMessage reads it; its
// problems reported.
std::optional<std::string> ReadMessageFile(const std::string& name) {
    TextInFile file;
    if (name == StandardInput) {
        OpenTextInDescriptor(file, ::dup(STDIN_FILENO), "standard input");
    } else if (int code = OpenTextIn(file, FindFileAnyCase(name)); code != DosError::None) {
        ReportProblem("cannot read " + name + ": " + ProblemWords(ProblemOfDosCode(code, FindFileAnyCase(name))));
        return std::nullopt;
    }
    MessageRead read = ReadMessage(file);
    CloseTextIn(file);
    if (!read.Bytes) ReportProblem(read.Problem);
    for (const std::string& note : read.Notes) ReportProblem(note);
    return read.Bytes;
}

// Every node with a caller in USERON.BBS; none, reported, when the file
// cannot be read.
std::optional<std::vector<int>> OnlineNodesInFile() {
    std::optional<ShellStatusFile> file = ReadStatusFile();
    if (!file) return std::nullopt;
    std::vector<int> nodes = OnlineNodes(file->Nodes);
    if (nodes.empty()) ReportProblem(file->Shown + ": no node has a caller; nothing sent");
    return nodes;
}

bool Deliver(int node, const std::string& bytes) {
    NodeDelivery delivery = DeliverToNode(node, bytes);
    if (!delivery.Sent) {
        ReportProblem("node " + std::to_string(node) + ": not sent: " + delivery.Reason);
        return false;
    }
    return PrintOut(WithoutControls("node " + std::to_string(node) + ": " + delivery.Path) + "\n");
}

int Send(const CommandLine& line) {
    std::optional<std::string> message = ReadMessageFile(line.File.value_or(StandardInput));
    if (!message) return ExitStatus::BbsFile;
    std::optional<std::vector<int>> nodes = line.SendTo.All ? OnlineNodesInFile() : line.SendTo.Nodes;
    if (!nodes) return ExitStatus::BbsFile;
    bool all_sent = true;
    for (int node : *nodes) all_sent = Deliver(node, *message) && all_sent;
    return all_sent ? ExitStatus::Success : ExitStatus::DeliveryFailed;
}

}  // namespace

MessageRead ReadMessage(TextInFile& file) {
    ImportResult read;
    MessageRead message;
    std::string bytes = MessageFromFile(file, EditorLineWidth, EditorListCapacity, read);
    // A message cut off by a failed read is not sent: the caller would see
    // half of it as if it were all.
    if (read.Error != DosError::None) {
        message.Problem = "cannot read " + file.Path + ": " + ProblemWords(ProblemOfDosCode(read.Error)) + "; nothing sent";
        return message;
    }
    if (!read.Whole) message.Notes.push_back(file.Path + ": only the first " + std::to_string(EditorListCapacity) + " lines are sent");
    if (read.Cut) message.Notes.push_back(file.Path + ": lines too long: only the start is sent");
    message.Bytes = std::move(bytes);
    return message;
}

std::vector<int> OnlineNodes(const std::vector<NodeRecord>& records) {
    std::vector<int> nodes;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (Online(records[i])) nodes.push_back(static_cast<int>(i) + 1);
    return nodes;
}

NodeDelivery DeliverToNode(int node, const std::string& bytes) {
    Delivery delivery = DeliverMessage(Text(std::to_string(node)), bytes);
    if (delivery.Sent) return {true, delivery.Replaced, delivery.Path.str(), {}};
    const NotSentReason& why = delivery.Why;
    std::string code = delivery.WriteError != DosError::None ? std::string(": ") + DosErrorName(delivery.WriteError) : "";
    return {false, false, {}, why.Lead + why.Path + why.Tail + code};
}

int SendFromShell(const CommandLine& line) {
    try {
        return Send(line);
    } catch (const RunHalted& halted) {
        // A record file's close that failed: its report says which.
        WriteReport(halted.Report);
        return ExitStatus::BbsFile;
    }
}

}  // namespace quill
