#include "app/send_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/status_file.h"
#include "bbs/file_problem.h"
#include "bbs/history.h"
#include "bbs/message_text.h"
#include "bbs/node_message.h"
#include "bbs/status_file.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"

namespace quill {

namespace {

const char* const StandardInput = "-";

struct Message {
    std::string Bytes;
    std::vector<std::string> Lines;
};

// The file named on the command line, read as ReadMessage reads it; its
// problems reported.
std::optional<Message> ReadMessageFile(const std::string& name) {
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
    if (!read.Bytes) return std::nullopt;
    return Message{*read.Bytes, read.Lines};
}

// Every node with a caller; none, reported, when there is none. Records
// past the highest node are never read.
std::vector<int> OnlineNodesIn(const ShellStatusFile& file) {
    std::vector<int> nodes = OnlineNodes(file.Nodes);
    if (nodes.empty()) ReportProblem(file.Shown + ": no node has a caller; nothing sent");
    return nodes;
}

// What a delivered message meets on its node, told on standard error: a
// message the caller never saw replaced, a node nobody is on or that the
// status file has no record of (the message waits all the same).
void TellWhatWaits(int node, const NodeDelivery& delivery, const std::optional<ShellStatusFile>& status) {
    if (delivery.Replaced) ReportProblem(ReplacedNotice(node));
    if (!status) return;
    switch (CallerOn(status->Nodes, node)) {
    case CallerNow::NoCaller: ReportProblem(NoCallerNotice({node})); break;
    case CallerNow::NoRecord: ReportProblem(NoRecordNotice(node, status->Shown)); break;
    case CallerNow::Caller:
    case CallerNow::Unknown: break;
    }
}

NodeDelivery OfNode(const Delivery& delivery) {
    if (delivery.Sent) return {true, delivery.Replaced, delivery.Path.str(), {}};
    const NotSentReason& why = delivery.Why;
    std::string code = delivery.WriteError != DosError::None ? std::string(": ") + DosErrorName(delivery.WriteError) : "";
    return {false, false, {}, why.Lead + why.Path + why.Tail + code};
}

int Send(const CommandLine& line) {
    std::optional<Message> message = ReadMessageFile(line.File.value_or(StandardInput));
    if (!message) return ExitStatus::BbsFile;
    // Needed for all; for nodes named, only to tell who is on them, and
    // without it nothing is told.
    std::optional<ShellStatusFile> status = ReadStatusFile(!line.SendTo.All);
    if (line.SendTo.All && !status) return ExitStatus::BbsFile;
    const std::vector<int> nodes = line.SendTo.All ? OnlineNodesIn(*status) : line.SendTo.Nodes;
    const std::vector<NodeDelivery> deliveries = DeliverToNodes(nodes, message->Bytes);
    const bool recorded = RecordNodeDeliveries(nodes, message->Lines, deliveries, "shell");

    bool all_sent = true;
    std::string report;
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        const NodeDelivery& delivery = deliveries[i];
        const std::string number = std::to_string(nodes[i]);
        if (!delivery.Sent) {
            ReportProblem("node " + number + ": not sent: " + delivery.Reason);
            all_sent = false;
            continue;
        }
        TellWhatWaits(nodes[i], delivery, status);
        report += WithoutControls("node " + number + ": " + delivery.Path) + "\n";
    }
    if (!recorded) ReportProblem(HistoryNotWritten);
    // Once every message is out: a report that cannot be written is no
    // failed delivery, which a script would send again.
    if (!PrintOut(report, all_sent ? "every message was delivered" : "the others were delivered"))
        return all_sent ? ExitStatus::BbsFile : ExitStatus::DeliveryFailed;
    return all_sent ? ExitStatus::Success : ExitStatus::DeliveryFailed;
}

}  // namespace

MessageRead ReadMessage(TextInFile& file) {
    const MessageText text = ReadMessageText(file, MessageWidth, MessageCapacity);
    MessageRead message;
    // A message cut off by a failed read is not sent: the caller would see
    // half of it as if it were all.
    if (text.Error != DosError::None) {
        message.Problem = "cannot read " + file.Path + ": " + ProblemWords(ProblemOfDosCode(text.Error)) + "; nothing sent";
        return message;
    }
    if (!text.Whole) message.Notes.push_back(file.Path + ": only the first " + std::to_string(MessageCapacity) + " lines are sent");
    if (text.Cut) message.Notes.push_back(file.Path + ": lines too long: only the start is sent");
    message.Lines = SentLines(text);
    const std::vector<std::string_view> views(message.Lines.begin(), message.Lines.end());
    message.Bytes = NodeMessageBytes(views);
    return message;
}

std::vector<int> OnlineNodes(const std::vector<NodeRecord>& records) {
    std::vector<int> nodes;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (Online(records[i])) nodes.push_back(static_cast<int>(i) + 1);
    return nodes;
}

NodeDelivery DeliverToNode(int node, const std::string& bytes) {
    return OfNode(DeliverMessage(Text(std::to_string(node)), bytes));
}

bool RecordNodeDeliveries(const std::vector<int>& nodes, const std::vector<std::string>& lines,
                      const std::vector<NodeDelivery>& deliveries, const char* via) {
    std::vector<DeliveryRecord> records;
    for (std::size_t i = 0; i < nodes.size() && i < deliveries.size(); ++i) {
        const NodeDelivery& delivery = deliveries[i];
        records.push_back({nodes[i], lines, delivery.Sent, delivery.Replaced, delivery.Reason, delivery.Path, via});
    }
    return RecordDeliveries(FindHistoryLog(), records);
}

std::vector<NodeDelivery> DeliverToNodes(const std::vector<int>& nodes, const std::string& bytes) {
    std::vector<Text> numbers;
    for (int node : nodes) numbers.emplace_back(std::to_string(node));
    std::vector<NodeDelivery> deliveries;
    for (const Delivery& delivery : DeliverToEach(numbers, bytes)) deliveries.push_back(OfNode(delivery));
    return deliveries;
}

int SendFromShell(const CommandLine& line) { return Send(line); }

}  // namespace quill
