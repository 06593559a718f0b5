#include "app/send_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/status_file.h"
#include "bbs/file_problem.h"
#include "bbs/message_send.h"
#include "bbs/message_text.h"
#include "bbs/status_file.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"

namespace quill {

namespace {

const char* const StandardInput = "-";

// The file named on the command line, read as ReadMessage reads it; its
// problems reported.
std::optional<std::vector<std::string>> ReadMessageFile(const std::string& name) {
    TextInFile file;
    if (name == StandardInput) {
        OpenTextInDescriptor(file, ::dup(STDIN_FILENO), "standard input");
    } else if (int code = OpenTextIn(file, FindFileAnyCase(name)); code != DosError::None) {
        ReportProblem("cannot read " + name + ": " + ProblemWords(ProblemOfDosCode(code, FindFileAnyCase(name))));
        return std::nullopt;
    }
    MessageRead read = ReadMessage(file);
    CloseTextIn(file);
    if (!read.Lines) ReportProblem(read.Problem);
    for (const std::string& note : read.Notes) ReportProblem(note);
    return read.Lines;
}

// Every node with a caller; none, reported, when there is none. Records
// past the highest node are never read.
std::vector<int> OnlineNodesIn(const ShellStatusFile& file) {
    std::vector<int> nodes = OnlineNodes(file.Nodes);
    if (nodes.empty()) ReportProblem(file.Shown + ": " + NobodyToSendTo);
    return nodes;
}

}  // namespace

MessageRead ReadMessage(TextInFile& file) {
    const MessageText text = ReadMessageText(file, MessageWidth, MessageCapacity, LongLines::SplitWhole);
    MessageRead message;
    // A message cut off by a failed read is not sent: the caller would see
    // half of it as if it were all.
    if (text.Error != DosError::None) {
        message.Problem = "cannot read " + file.Path + ": " + ProblemWords(ProblemOfDosCode(text.Error)) + "; nothing sent";
        return message;
    }
    if (text.Split > 0)
        message.Notes.push_back(file.Path + ": " + std::to_string(text.Split) +
                                (text.Split == 1 ? " line longer than " : " lines longer than ") +
                                std::to_string(MessageWidth) + " characters split at word boundaries");
    if (!text.Whole) message.Notes.push_back(file.Path + ": only the first " + std::to_string(MessageCapacity) + " lines are sent");
    if (text.Cut) message.Notes.push_back(file.Path + ": lines too long: only the start is sent");
    message.Lines = SentLines(text);
    return message;
}

std::vector<int> OnlineNodes(const std::vector<NodeRecord>& records) {
    std::vector<int> nodes;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (Online(records[i])) nodes.push_back(static_cast<int>(i) + 1);
    return nodes;
}

int SendFromShell(const CommandLine& line) {
    const std::optional<std::vector<std::string>> lines = ReadMessageFile(line.File.value_or(StandardInput));
    if (!lines) return ExitStatus::BbsFile;
    std::vector<int> nodes = line.SendTo.Nodes;
    if (line.SendTo.All) {
        const std::optional<ShellStatusFile> status = ReadStatusFile();
        if (!status) return ExitStatus::BbsFile;
        nodes = OnlineNodesIn(*status);
    }
    const SendOutcome outcome = SendToNodes(AddresseesOf(nodes), *lines, "shell");

    std::string report;
    for (const NodeDelivery& delivery : outcome.Nodes) {
        const std::string number = std::to_string(delivery.Node);
        if (!delivery.Sent) {
            ReportProblem("node " + number + ": not sent: " + delivery.Why.Whole());
            continue;
        }
        if (delivery.Replaced) ReportProblem(ReplacedNotice(delivery.Node));
        report += WithoutControls("node " + number + ": " + delivery.Path.str()) + "\n";
    }
    for (const std::string& note : SendNotes(outcome)) ReportProblem(note);
    // Why, where a script's log has room for it.
    if (outcome.HistoryProblem != StoreProblem::None)
        ReportProblem(std::string("the board's database ") + StoreProblemWords(outcome.HistoryProblem) + ": " +
                      StoreProblemFix(outcome.HistoryProblem));
    // Once every message is out: a report that cannot be written is no
    // failed delivery, which a script would send again.
    const bool all_sent = outcome.AllSent();
    if (!PrintOut(report, all_sent ? "every message was delivered" : "the others were delivered"))
        return all_sent ? ExitStatus::BbsFile : ExitStatus::DeliveryFailed;
    return all_sent ? ExitStatus::Success : ExitStatus::DeliveryFailed;
}

}  // namespace quill
