#include "app/send_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/status_file.h"
#include "bbs/file_problem.h"
#include "bbs/node_message.h"
#include "bbs/status_file.h"
#include "editor/editor_run.h"
#include "editor/import.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"

namespace quill {

namespace {

const char* const StandardInput = "-";

// The message as the editor would send it after loading the file with F9;
// none, reported, when the file cannot be read whole.
std::optional<std::string> ReadMessage(const std::string& name) {
    TextInFile file;
    if (name == StandardInput) {
        OpenTextInDescriptor(file, ::dup(STDIN_FILENO), "standard input");
    } else if (int code = OpenTextIn(file, FindFileAnyCase(name)); code != DosError::None) {
        ReportProblem("cannot read " + name + ": " + ProblemWords(ProblemOfDosCode(code, FindFileAnyCase(name))));
        return std::nullopt;
    }
    ImportResult read;
    std::string bytes = MessageFromFile(file, EditorLineWidth, EditorListCapacity, read);
    CloseTextIn(file);
    // A message cut off by a failed read is not sent: the caller would see
    // half of it as if it were all.
    if (read.Error != DosError::None) {
        ReportProblem("cannot read " + file.Path + ": " + ProblemWords(ProblemOfDosCode(read.Error)) + "; nothing sent");
        return std::nullopt;
    }
    if (!read.Whole)
        ReportProblem(file.Path + ": only the first " + std::to_string(EditorListCapacity) + " lines are sent");
    if (read.Cut) ReportProblem(file.Path + ": lines too long: only the start is sent");
    return bytes;
}

// Every node with a caller, in the order of the file; none, reported, when
// there is none. Records past the highest node are never read.
std::vector<int> OnlineNodes(const ShellStatusFile& file) {
    std::vector<int> nodes;
    for (std::size_t i = 0; i < file.Nodes.size(); ++i)
        if (Online(file.Nodes[i])) nodes.push_back(static_cast<int>(i) + 1);
    if (nodes.empty()) ReportProblem(file.Shown + ": no node has a caller; nothing sent");
    return nodes;
}

// What a delivered message meets on its node, told on standard error: a
// message the caller never saw replaced, a node nobody is on or that the
// status file has no record of (the message waits all the same).
void TellWhatWaits(int node, const Delivery& delivery, const std::optional<ShellStatusFile>& status) {
    if (delivery.Replaced) ReportProblem(ReplacedNotice(node));
    if (!status) return;
    switch (CallerOn(status->Nodes, node)) {
    case CallerNow::NoCaller: ReportProblem(NoCallerNotice({node})); break;
    case CallerNow::NoRecord: ReportProblem(NoRecordNotice(node, status->Shown)); break;
    case CallerNow::Caller:
    case CallerNow::Unknown: break;
    }
}

int Send(const CommandLine& line) {
    std::optional<std::string> message = ReadMessage(line.File.value_or(StandardInput));
    if (!message) return ExitStatus::BbsFile;
    // Needed for all; for nodes named, only to tell who is on them, and
    // without it nothing is told.
    std::optional<ShellStatusFile> status = ReadStatusFile(!line.SendTo.All);
    if (line.SendTo.All && !status) return ExitStatus::BbsFile;
    const std::vector<int> nodes = line.SendTo.All ? OnlineNodes(*status) : line.SendTo.Nodes;
    std::vector<Text> numbers;
    for (int node : nodes) numbers.emplace_back(std::to_string(node));
    const std::vector<Delivery> deliveries = DeliverToEach(numbers, *message);

    bool all_sent = true;
    std::string report;
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        const Delivery& delivery = deliveries[i];
        const std::string number = numbers[i].str();
        if (!delivery.Sent) {
            const NotSentReason& why = delivery.Why;
            std::string code =
                delivery.WriteError != DosError::None ? std::string(": ") + DosErrorName(delivery.WriteError) : "";
            ReportProblem("node " + number + ": not sent: " + why.Lead + why.Path + why.Tail + code);
            all_sent = false;
            continue;
        }
        TellWhatWaits(nodes[i], delivery, status);
        report += WithoutControls("node " + number + ": " + delivery.Path.str()) + "\n";
    }
    // Once every message is out: a report that cannot be written is no
    // failed delivery, which a script would send again.
    if (!PrintOut(report, all_sent ? "every message was delivered" : "the others were delivered"))
        return all_sent ? ExitStatus::BbsFile : ExitStatus::DeliveryFailed;
    return all_sent ? ExitStatus::Success : ExitStatus::DeliveryFailed;
}

}  // namespace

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
