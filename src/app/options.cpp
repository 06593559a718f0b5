/*
 * Turns the words of a command line into a CommandLine or a one-line refusal, and builds the help,
 * version and hint texts. One table drives both sides: a row pairs an option as the user sees it
 * with the function that applies it. ParseCommandLine derives getopt_long's tables from the rows,
 * maps each value it returns back to a row and runs that row's action, which changes the line or
 * returns an error text that ends the parse. Rules that need the whole line, such as which switch
 * goes with which mode, wait for TakeOperands, so the order of the options does not matter to
 * them.
 */
#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>

#include "app/exit_status.h"
#include "app/sign_in_link.h"

#ifndef QUILL_VERSION
#error "QUILL_VERSION comes from the project's version in CMake"
#endif

namespace quill {

namespace {

// What an option does to the command line; an error text when it cannot.
using Apply = std::string (*)(CommandLine&, const char* argument);

struct OptionRow {
    OptionForm Form;
    Apply Action;  // nullptr for "--", which getopt_long knows itself
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The option of each mode, for the messages that name it.
const char* OptionOf(Mode mode) {
    switch (mode) {
        case Mode::List: return "--list";
        case Mode::Send: return "--send";
        case Mode::Serve: return "--serve";
        case Mode::SignIn: return "--sign-in";
        case Mode::Watch: return "--watch";
        case Mode::History: return "--history";
        case Mode::Config: return "--config";
        case Mode::Check: return "--check";
        // FullScreen, Help and Version land here. Enter never prints this empty name: it lets
        // FullScreen pass, and the parse stops at the other two.
        default: return "";
    }
}

// The modes of the command line exclude each other.
std::string Enter(CommandLine& line, Mode mode) {
    // FullScreen doubles as "no mode chosen yet". Repeating a mode passes, so --list --list is
    // accepted; options that carry data refuse their own repeat before they call this. The later
    // option is named first: --list --send=3 gives "--send and --list cannot be used together".
    if (line.Run != Mode::FullScreen && line.Run != mode)
        return std::string(OptionOf(mode)) + " and " + OptionOf(line.Run) + " cannot be used together";
    line.Run = mode;
    return {};
}

// The actions of the options that only choose a mode, set a switch or
// keep their argument.
template <Mode M>
std::string EnterMode(CommandLine& line, const char*) { return Enter(line, M); }
// Field is a pointer to a bool member. Value is false for --no-mouse, because Mouse starts out
// true.
template <auto Field, bool Value = true>
std::string Set(CommandLine& line, const char*) {
    line.*Field = Value;
    return {};
}
// The row must declare a required argument, since a null pointer cannot be assigned to the string.
// When the option is repeated the last argument wins, and an empty one, as in --on-event=, is kept
// as an empty string.
template <auto Field>
std::string Keep(CommandLine& line, const char* argument) {
    line.*Field = argument;
    return {};
}

// Help and Version stand alone: what came before them no longer counts,
// and the parse ends where they stand, as in the GNU tools.
template <Mode M>
std::string Only(CommandLine& line, const char*) {
    line = {};
    // Set directly, because Enter would refuse --list --help as two modes.
    line.Run = M;
    return {};
}

std::string SendTo(CommandLine& line, const char* argument) {
    // Enter lets the same mode pass twice, so without this test a second --send would silently
    // replace the first one's nodes.
    if (line.Run == Mode::Send) return "--send given twice";
    std::optional<NodeSelection> nodes = ParseNodeSelection(argument);
    if (!nodes)
        return "invalid nodes " + Quoted(argument) + " for --send: " + NodeSelectionHint();
    std::string refused = Enter(line, Mode::Send);
    // Stored only once the mode is accepted, so a refusal leaves the line as it was.
    if (refused.empty()) line.SendTo = *nodes;
    return refused;
}

std::string History(CommandLine& line, const char* argument) {
    if (line.Run == Mode::History) return "--history given twice";
    std::size_t count = 0;
    // A bare --history passes a null argument and leaves HistoryCount unset, while --history=
    // passes an empty string and is refused.
    if (argument != nullptr) {
        const std::string_view digits = argument;
        // The count is unsigned, so "-5" does not parse, and a number too large for it sets the
        // error. Parsing stops at the first character that is no digit: for "5x" the end lies
        // before the x, and the test below refuses it.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || count == 0)
            return "invalid count " + Quoted(argument) + " for --history: a whole number from 1";
    }
    std::string refused = Enter(line, Mode::History);
    if (refused.empty() && argument != nullptr) line.HistoryCount = count;
    return refused;
}

std::string Serve(CommandLine& line, const char* argument) {
    if (line.Run == Mode::Serve) return "--serve given twice";
    std::optional<ServeAddress> address;
    // The assignment inside the condition runs only when there is an argument. A bare --serve
    // leaves the address unset, and AddressToServe then looks up QUILLO_SERVE.
    if (argument != nullptr && !(address = ParseServeAddress(argument)))
        return "invalid address " + Quoted(argument) + " for --serve: " + ServeAddressHint;
    std::string refused = Enter(line, Mode::Serve);
    if (refused.empty()) line.Serve = address;
    return refused;
}

std::string SignIn(CommandLine& line, const char* argument) {
    if (line.Run == Mode::SignIn) return "--sign-in given twice";
    // The host is wanted only as proof that the link can be read; the argument itself is what gets
    // stored.
    if (argument != nullptr && SignInLinkHost(argument).empty())
        return "invalid link " + Quoted(argument) + " for --sign-in: give http://HOST:PORT/ or https://HOST/";
    std::string refused = Enter(line, Mode::SignIn);
    if (refused.empty() && argument != nullptr) line.SignInAt = argument;
    return refused;
}

// Host names, one or more a time.
std::string AddServerNames(CommandLine& line, const char* argument) {
    std::optional<std::vector<std::string>> names = ParseHostNames(argument);
    if (!names) return "invalid name " + Quoted(argument) + " for --server-name: " + HostNamesHint;
    // Repeated options add up here, unlike --token-file, where the last one wins.
    line.ServerNames.insert(line.ServerNames.end(), names->begin(), names->end());
    return {};
}

// The order of the rows is the order of --help. A null argument name means the option takes none,
// a name alone means it is required, and a trailing true makes it optional; the action must fit
// that choice. The last row exists only for the help text, and its null action keeps it out of the
// parse.
constexpr auto Table = std::to_array<OptionRow>({
    {{"help", 'h', nullptr, "print this help and exit"}, Only<Mode::Help>},
    {{"version", 'V', nullptr, "print the version and exit"}, Only<Mode::Version>},
    {{"list", 0, nullptr, "print who is online, one line a node"}, EnterMode<Mode::List>},
    {{"history", 0, "COUNT", "print the messages sent, or the newest COUNT", true}, History},
    {{"watch", 0, nullptr, "print each event on the board as it happens"}, EnterMode<Mode::Watch>},
    {{"config", 0, nullptr, "print every setting in force and where it came from"}, EnterMode<Mode::Config>},
    {{"check", 0, nullptr, "check the set-up, each problem with its fix (1 on any)"}, EnterMode<Mode::Check>},
    {{"json", 0, nullptr, "with --list, --history, --watch, --check: JSON"}, Set<&CommandLine::Json>},
    {{"send", 0, "NODES", "deliver FILE (- for stdin) to NODES: 3, 1,3-5 or all"}, SendTo},
    {{"serve", 0, "ADDRESS:PORT", "run the web server, on 127.0.0.1:8437 unless told", true}, Serve},
    {{"sign-in", 0, "URL", "print a link (and its QR code) that signs in once", true}, SignIn},
    {{"token-file", 0, "FILE", "with --serve: the sysop's token is in FILE"}, Keep<&CommandLine::TokenFile>},
    {{"public", 0, nullptr, "with --serve: the node list without the token"}, Set<&CommandLine::Public>},
    {{"server-name", 0, "NAMES", "with --serve: answer for these host names too"}, AddServerNames},
    {{"on-event", 0, "PROGRAM", "run PROGRAM for each chat request and message read"}, Keep<&CommandLine::OnEvent>},
    {{"overview", 0, nullptr, "open on the overview of every node"}, Set<&CommandLine::Overview>},
    {{"no-mouse", 0, nullptr, "leave the mouse to the terminal (its own selection)"}, Set<&CommandLine::Mouse, false>},
    {{"", 0, nullptr, "end of the options: what follows is FILE"}, nullptr},
});

// getopt_long's value for a row: its letter, or past every letter.
constexpr int LongOnlyValue = 256;
// The row's index makes the value unique: "help" gives 'h', while "list", in row 2, gives 256 + 2
// = 258. A letter stays below 256, so the two kinds cannot meet.
int ValueOf(std::size_t row) {
    return Table[row].Form.Short != 0 ? Table[row].Form.Short : LongOnlyValue + static_cast<int>(row);
}

// The inverse of ValueOf. It also gives nullptr for a letter that no row has, which RefusedOption
// relies on to recognise an unknown short option.
const OptionRow* RowOfValue(int value) {
    for (std::size_t i = 0; i < Table.size(); ++i)
        if (Table[i].Action != nullptr && ValueOf(i) == value) return &Table[i];
    return nullptr;
}

struct Getopt {
    std::string ShortOptions = ":";  // ':' first: a missing argument is told apart
    std::vector<option> LongOptions;
};

Getopt GetoptTables() {
    Getopt tables;
    for (std::size_t i = 0; i < Table.size(); ++i) {
        const OptionForm& form = Table[i].Form;
        if (Table[i].Action == nullptr) continue;
        int has_arg = form.Argument == nullptr ? no_argument : form.OptionalArgument ? optional_argument : required_argument;
        // Neither letter in the table takes an argument, so the string ends up as ":hV".
        if (form.Short != 0) tables.ShortOptions += std::string(1, form.Short) + (has_arg == required_argument ? ":" : "");
        // The null flag makes getopt_long return the value itself instead of storing it. The names
        // point to string literals of the table, so they stay valid after the tables are returned.
        tables.LongOptions.push_back({form.Long, has_arg, nullptr, ValueOf(i)});
    }
    // getopt_long has no count of the entries; it reads on until this all-zero one.
    tables.LongOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

// The long name of a row, as its messages name it.
std::string LongNameOf(const OptionRow& row) { return "--" + std::string(row.Form.Long); }

// Tells the cases apart by optopt, which glibc sets to 0 for an unknown long option, to the row's
// value for a known one misused, and to the letter for an unknown short one. So --list=x leaves
// 258 there and is answered with "takes no argument", while --send as the last word comes back as
// ':' and "needs an argument".
std::string RefusedOption(int result, std::string_view written) {
    if (optopt == 0) return "unrecognized option " + Quoted(written);
    const OptionRow* row = RowOfValue(optopt);
    // A letter of no option, perhaps inside a cluster such as -Vx.
    if (row == nullptr) return "invalid option -- " + Quoted(std::string(1, static_cast<char>(optopt)));
    if (result == ':') return "option " + Quoted(LongNameOf(*row)) + " needs an argument";
    return "option " + Quoted(LongNameOf(*row)) + " takes no argument";
}

// What the operands must be for the mode.
std::string TakeOperands(CommandLine& line, const std::vector<std::string>& operands) {
    // Runs after the last option, so --json --list is as good as --list --json. The tests go in
    // order and the first broken rule is the one reported.
    if (line.Json && line.Run != Mode::List && line.Run != Mode::History && line.Run != Mode::Watch &&
        line.Run != Mode::Check)
        return "--json goes with --list, --history, --watch or --check only";
    if (line.OnEvent && line.Run != Mode::FullScreen && line.Run != Mode::Watch)
        return "--on-event goes with the full screen or --watch only";
    if (line.OnEvent && line.OnEvent->empty()) return "--on-event needs a PROGRAM";
    if (line.Overview && line.Run != Mode::FullScreen) return "--overview goes with the full screen only";
    if (!line.Mouse && line.Run != Mode::FullScreen) return "--no-mouse goes with the full screen only";
    if (line.TokenFile && line.Run != Mode::Serve) return "--token-file goes with --serve only";
    if (line.Public && line.Run != Mode::Serve) return "--public goes with --serve only";
    if (!line.ServerNames.empty() && line.Run != Mode::Serve) return "--server-name goes with --serve only";
    if (line.Run == Mode::Serve && !operands.empty()) return "--serve takes no file: " + Quoted(operands[0]);
    for (Mode mode : {Mode::List, Mode::History, Mode::Watch, Mode::Config, Mode::Check, Mode::SignIn})
        if (line.Run == mode && !operands.empty())
            return std::string(OptionOf(mode)) + " takes no file: " + Quoted(operands[0]);
    if (line.Run == Mode::Send && operands.empty()) return "--send needs the FILE to deliver (- for standard input)";
    // With operands left, only the full screen and --send get this far, and both take at most one
    // file.
    if (operands.size() > 1) return "extra operand " + Quoted(operands[1]);
    if (!operands.empty()) line.File = operands[0];
    return {};
}

// Gives 0 for anything that is no number, which works because nodes count from 1. Three digits at
// most keep the value far from overflow. A leading minus does parse: in "3--5" the second part
// gives -5, and the caller's range test refuses it.
int DecimalOf(std::string_view digits) {
    if (digits.empty() || digits.size() > 3) return 0;
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

}  // namespace

std::optional<NodeSelection> ParseNodeSelection(const std::string& text) {
    if (text == "all") return NodeSelection{true, {}};
    // The set sorts and drops duplicates, so "5,1-3,2" becomes 1, 2, 3, 5 as NodeSelection
    // promises.
    std::set<int> nodes;
    std::string_view rest = text;
    for (;;) {
        std::size_t comma = rest.find(',');
        // Without a comma the position is npos and the item is all that remains.
        std::string_view item = rest.substr(0, comma);
        std::size_t dash = item.find('-');
        int first = DecimalOf(item.substr(0, dash));
        int last = dash == std::string_view::npos ? first : DecimalOf(item.substr(dash + 1));
        // One test covers every bad item: an empty one ("1,,3" or a trailing comma) and "-3" give
        // first 0, "3-" gives last 0, and "5-3" runs backwards. It must come before the loop,
        // which it bounds to HighestNode.
        if (first < 1 || last < first || last > HighestNode) return std::nullopt;
        for (int node = first; node <= last; ++node) nodes.insert(node);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return NodeSelection{false, std::vector<int>(nodes.begin(), nodes.end())};
}

std::string NodeSelectionHint() {
    return "give a node from 1 to " + std::to_string(HighestNode) + ", a list such as 1,3-5, or all";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // getopt_long reorders argv; it gets copies it may change.
    std::vector<std::string> words = arguments;
    // getopt_long takes argv[0] for the program's name and starts at the word after it.
    words.insert(words.begin(), ProgramName);
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not grow or change size from here
    // on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Getopt tables = GetoptTables();
    ParsedCommandLine parsed;
    CommandLine& line = parsed.Line;
    optind = 0;  // glibc: start afresh, the next parse too
    opterr = 0;  // the messages are this program's own
    for (;;) {
        int result = getopt_long(argc, argv.data(), tables.ShortOptions.c_str(), tables.LongOptions.data(), nullptr);
        if (result == -1) break;
        // '?' and ':' are getopt_long's own signs of a refusal, so they must not be looked up as
        // options.
        const OptionRow* row = result == '?' || result == ':' ? nullptr : RowOfValue(result);
        if (row == nullptr) {
            // optind has already moved past an unknown long option, so the word before it is the
            // one to quote. It is taken from argv, whose order getopt_long may have changed.
            parsed.Error = RefusedOption(result, argv[static_cast<std::size_t>(optind - 1)]);
            return parsed;
        }
        parsed.Error = row->Action(line, optarg);
        // On an error the line may be half filled, so Error has to be looked at first. Help and
        // Version skip TakeOperands, so operands beside them are not refused.
        if (!parsed.Error.empty() || line.Run == Mode::Help || line.Run == Mode::Version) return parsed;
    }
    // getopt_long has moved the operands behind the options, so they run from optind to the
    // closing null pointer, which is left out.
    std::vector<std::string> operands(argv.begin() + optind, argv.end() - 1);
    parsed.Error = TakeOperands(line, operands);
    return parsed;
}

std::span<const OptionForm> Options() {
    // The span returned below points into this array; being static, it is built on the first call
    // and outlives every caller.
    static const std::array<OptionForm, Table.size()> forms = [] {
        std::array<OptionForm, Table.size()> all{};
        std::transform(Table.begin(), Table.end(), all.begin(), [](const OptionRow& row) { return row.Form; });
        return all;
    }();
    return forms;
}

std::string OptionHeading(const OptionForm& option) {
    std::string heading;
    if (option.Short != 0) heading = "-" + std::string(1, option.Short) + ", ";
    heading += "--" + std::string(option.Long);
    // The brackets take in the "=" because getopt_long accepts an optional argument only when
    // attached. In "--history 5" the 5 is an operand, which TakeOperands refuses as a file.
    if (option.Argument != nullptr)
        heading += option.OptionalArgument ? "[=" + std::string(option.Argument) + "]" : "=" + std::string(option.Argument);
    return heading;
}

std::string UsageText() {
    // The second line of --serve is padded by the width of "  or:  ", the name and a space, 7 + 11
    // + 1 = 19 columns, so it starts under the first option and follows a change of the name.
    std::string text = std::string("Usage: ") + ProgramName + " [--overview] [--no-mouse] [--on-event=PROGRAM] [--] [FILE]\n" +
                       "  or:  " + ProgramName + " --list [--json]\n" +
                       "  or:  " + ProgramName + " --history[=COUNT] [--json]\n" +
                       "  or:  " + ProgramName + " --watch [--json] [--on-event=PROGRAM]\n" +
                       "  or:  " + ProgramName + " --send=NODES [--] FILE\n" +
                       "  or:  " + ProgramName + " --serve[=ADDRESS:PORT] [--token-file=FILE] [--public]\n" +
                       std::string(std::string_view("  or:  ").size() + std::string_view(ProgramName).size() + 1, ' ') +
                       "[--server-name=NAMES]\n" +
                       "  or:  " + ProgramName + " --sign-in[=URL]\n" +
                       "  or:  " + ProgramName + " --config\n" +
                       "  or:  " + ProgramName + " --check [--json]\n" +
                       "Shows who is online on each node of the BBS that RA names, and sends\n"
                       "the callers messages. Without options it opens the full screen on the\n"
                       "terminal, FILE loaded into its message editor.\n\n";
    // The headings line up in one column, the long ones after the short.
    constexpr std::size_t HeadingColumn = 6, HelpColumn = 22;
    for (const OptionForm& option : Options()) {
        std::string heading = OptionHeading(option);
        // The letter and its comma, "-h, ", take four columns, so two of indent bring "--help" to
        // column 6 like the rest.
        std::string indent(option.Short != 0 ? HeadingColumn - 4 : HeadingColumn, ' ');
        std::string line = indent + heading;
        // Short headings are padded to column 22. A longer one keeps two spaces before its help:
        // --serve[=ADDRESS:PORT] ends at 6 + 22 = 28, so its help starts at 30.
        line.resize(std::max(HelpColumn, line.size() + 2), ' ');
        text += line + option.Help + "\n";
    }
    text += "\nRA is the BBS's home directory, where USERON.BBS and CONFIG.RA are;\n"
            "QUILLO_DRIVE_C is the directory of drive C: where a path is a DOS path.\n"
            "A setting comes from the environment, else ~/.config/quillomatic/config,\n"
            "else /etc/quillomatic.conf (NAME=value lines); --config shows them.\n\n"
            "Exit status:\n";
    for (const ExitStatusEntry& entry : CommandLineExitStatus) {
        std::string code = std::to_string(entry.Code);
        // The subtraction is unsigned, so a code must have no more than four characters.
        text += "  " + code + std::string(4 - code.size(), ' ') + entry.Meaning + "\n";
    }
    text += "The full screen's other codes are listed in quillomatic(1).\n";
    return text;
}

std::string VersionText() { return std::string(ProgramName) + " " + QUILL_VERSION + "\n"; }

std::string UsageHint() { return std::string("Try '") + ProgramName + " --help' for more information."; }

}  // namespace quill
