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
// the file cannot be read.
std::optional<std::vector<int>> OnlineNodes() {
    std::optional<ShellStatusFile> file = ReadStatusFile();
    if (!file) return std::nullopt;
    std::vector<int> nodes;
    for (std::size_t i = 0; i < file->Nodes.size(); ++i)
        if (Online(file->Nodes[i])) nodes.push_back(static_cast<int>(i) + 1);
    if (nodes.empty()) ReportProblem(file->Shown + ": no node has a caller; nothing sent");
    return nodes;
}

// NODE<n>.RA written whole, as F10 writes it; false, reported, when not.
bool Deliver(int node, const std::string& bytes) {
    const std::string number = std::to_string(node);
    Delivery delivery = DeliverMessage(Text(number), bytes);
    if (!delivery.Sent) {
        const NotSentReason& why = delivery.Why;
        std::string code = delivery.WriteError != DosError::None ? std::string(": ") + DosErrorName(delivery.WriteError) : "";
        ReportProblem("node " + number + ": not sent: " + why.Lead + why.Path + why.Tail + code);
        return false;
    }
    return PrintOut(WithoutControls("node " + number + ": " + delivery.Path.str()) + "\n");
}

int Send(const CommandLine& line) {
    std::optional<std::string> message = ReadMessage(line.File.value_or(StandardInput));
    if (!message) return ExitStatus::BbsFile;
    std::optional<std::vector<int>> nodes = line.SendTo.All ? OnlineNodes() : line.SendTo.Nodes;
    if (!nodes) return ExitStatus::BbsFile;
    bool all_sent = true;
    for (int node : *nodes) all_sent = Deliver(node, *message) && all_sent;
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
