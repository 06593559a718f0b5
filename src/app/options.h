// The command line, GNU style: the table of options, the parse through
// getopt_long, and the texts of --help and --version made from the same
// table. The man page's list of options is held to it by a test.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbs/node_number.h"
#include "runtime/serve_address.h"

namespace quill {

inline constexpr const char* ProgramName = "quillomatic";

enum class Mode : std::uint8_t { FullScreen, Help, Version, List, Send, Serve, SignIn, Watch, History, Config, Check };

// The nodes --send delivers to: every node with a caller, or these.
struct NodeSelection {
    bool All = false;
    std::vector<int> Nodes;  // ascending, each once; empty with All
    friend bool operator==(const NodeSelection&, const NodeSelection&) = default;
};

struct CommandLine {
    Mode Run = Mode::FullScreen;
    bool Json = false;
    bool Overview = false;  // the full screen opens on the overview of every node
    bool Mouse = true;      // the full screen takes the mouse where the terminal reports it
    NodeSelection SendTo;
    // --history's newest so many; none: every message.
    std::optional<std::size_t> HistoryCount;
    // --serve's address; none: the one QUILLO_SERVE names.
    std::optional<ServeAddress> Serve;
    // --sign-in=URL: the server's address as the link names it; none:
    // where the configuration says it listens.
    std::optional<std::string> SignInAt;
    std::optional<std::string> TokenFile;  // --token-file, given explicitly
    bool Public = false;                   // --public: the node list without the token
    // --server-name: the host names --serve answers for besides its
    // address and localhost, in lower case.
    std::vector<std::string> ServerNames;
    // --on-event: the program run for each chat request and message read.
    std::optional<std::string> OnEvent;
    // The one operand: the file the editor loads, or the file --send
    // delivers ("-" for standard input).
    std::optional<std::string> File;
    friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

struct ParsedCommandLine {
    CommandLine Line;
    // Why the command line is refused, in one line; empty when it is good.
    std::string Error;
};

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "all", "3", "1,3-5"; none for anything else.
std::optional<NodeSelection> ParseNodeSelection(const std::string& text);
// What a node selection may be, for a message that refuses one.
std::string NodeSelectionHint();

// One option as --help and the man page show it.
struct OptionForm {
    const char* Long;      // without the dashes; empty for "--" itself
    char Short;            // 0 for none
    const char* Argument;  // the argument's name; nullptr when it takes none
    const char* Help;      // one line of --help
    bool OptionalArgument = false;  // --serve[=ADDRESS:PORT]
};
std::span<const OptionForm> Options();

// "-h, --help", "--send=NODES", "--serve[=ADDRESS:PORT]", "--".
std::string OptionHeading(const OptionForm& option);

std::string UsageText();
std::string VersionText();
// The second line of a refused command line.
std::string UsageHint();

}  // namespace quill
