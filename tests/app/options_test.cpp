// The command line: every option, the combinations and the refusals, as
// getopt_long reads them from the one table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/options.h"

namespace quill {

namespace {

// The helpers start from a default CommandLine and set just what the arguments should change, so
// the comparison with the parsed line also notices an option that touches some other field.
CommandLine InMode(Mode mode) {
    CommandLine line;
    line.Run = mode;
    return line;
}

// No mode is set: a file by itself belongs to the default mode, the full screen. The name "-" is
// kept as it is here, not turned into a special value.
CommandLine Editor(std::string file) {
    CommandLine line;
    line.File = std::move(file);
    return line;
}

CommandLine Overview(std::optional<std::string> file = std::nullopt) {
    CommandLine line;
    line.Overview = true;
    line.File = std::move(file);
    return line;
}

CommandLine ListJson() {
    CommandLine line = InMode(Mode::List);
    line.Json = true;
    return line;
}

CommandLine Send(NodeSelection nodes, std::string file) {
    CommandLine line = InMode(Mode::Send);
    line.SendTo = std::move(nodes);
    line.File = std::move(file);
    return line;
}

CommandLine Serve(std::string host, std::uint16_t port, std::optional<std::string> token_file = std::nullopt,
                  bool open_list = false) {
    CommandLine line = InMode(Mode::Serve);
    line.Serve = {std::move(host), port};
    line.TokenFile = std::move(token_file);
    line.Public = open_list;
    return line;
}

// For --serve given without an address: line.Serve keeps its default, which the helper above would
// overwrite.
CommandLine ServeWithToken(std::string token_file) {
    CommandLine line = InMode(Mode::Serve);
    line.TokenFile = std::move(token_file);
    return line;
}

// Serves the modes that can go with --json or --on-event, and the full screen too, which takes
// --on-event without any mode option.
CommandLine Following(Mode mode, bool json, std::optional<std::string> program = std::nullopt) {
    CommandLine line = InMode(mode);
    line.Json = json;
    line.OnEvent = std::move(program);
    return line;
}

// The first member says whether all nodes are meant; the list then stays empty, as in All.
NodeSelection Nodes(std::vector<int> nodes) { return {false, std::move(nodes)}; }
const NodeSelection All{true, {}};

// Arguments are those after the program's name, which ParseCommandLine is not given.
struct Accepted {
    std::vector<std::string> Arguments;
    CommandLine Line;
};

}  // namespace

TEST(CommandLineParse, EveryOptionAndCombinationThatIsAccepted) {
    // Long options may be shortened as far as they stay unique: --he is --help, while --h would
    // also fit --history. A new option that starts like one of the short forms here makes that
    // form ambiguous and its case fail. Options and operands may come in either order, and after
    // "--" an argument such as --help is a file name. Repeating --list is harmless, unlike --send,
    // --serve and --history, which are refused the second time.
    const std::vector<Accepted> cases = {
        {{}, {}},
        {{"notes.txt"}, Editor("notes.txt")},
        {{"-"}, Editor("-")},
        {{"--", "--help"}, Editor("--help")},
        {{"--", "-x"}, Editor("-x")},
        {{"-h"}, InMode(Mode::Help)},
        {{"--help"}, InMode(Mode::Help)},
        {{"--he"}, InMode(Mode::Help)},
        {{"-V"}, InMode(Mode::Version)},
        {{"--version"}, InMode(Mode::Version)},
        // Help and version end the parse where they stand, whatever follows.
        {{"--help", "--bogus", "a", "b"}, InMode(Mode::Help)},
        {{"--list", "--json", "-V"}, InMode(Mode::Version)},
        {{"-hV"}, InMode(Mode::Help)},
        {{"--list", "-Vx"}, InMode(Mode::Version)},
        {{"notes.txt", "-V"}, InMode(Mode::Version)},
        {{"--list"}, InMode(Mode::List)},
        {{"--li"}, InMode(Mode::List)},
        {{"--list", "--json"}, ListJson()},
        {{"--json", "--list"}, ListJson()},
        {{"--list", "--list"}, InMode(Mode::List)},
        {{"--send", "3", "msg.txt"}, Send(Nodes({3}), "msg.txt")},
        {{"--send=3", "msg.txt"}, Send(Nodes({3}), "msg.txt")},
        {{"msg.txt", "--send", "3"}, Send(Nodes({3}), "msg.txt")},
        {{"--send", "all", "-"}, Send(All, "-")},
        {{"--send", "3-5,1,4", "--", "-msg"}, Send(Nodes({1, 3, 4, 5}), "-msg")},
        {{"--overview"}, Overview()},
        {{"--over", "notes.txt"}, Overview("notes.txt")},
        {{"notes.txt", "--overview"}, Overview("notes.txt")},
        {{"--overview", "--help"}, InMode(Mode::Help)},
        {{"--serve"}, InMode(Mode::Serve)},
        {{"--serve=0.0.0.0:80", "--token-file=/etc/token"}, Serve("0.0.0.0", 80, "/etc/token")},
        {{"--public", "--serve=[::1]:0"}, Serve("::1", 0, std::nullopt, true)},
        {{"--token-file", "t", "--serve"}, ServeWithToken("t")},
        {{"--sign-in"}, InMode(Mode::SignIn)},
        {{"--sign-in=https://BBS.example.org/"},
         [] {
             // The link is kept as it was typed, capitals included, while the server names in the
             // next case are put into lower case.
             CommandLine line = InMode(Mode::SignIn);
             line.SignInAt = "https://BBS.example.org/";
             return line;
         }()},
        {{"--serve", "--server-name=BBS.Example.org.,www.example.org", "--server-name", "proxy"},
         [] {
             CommandLine line = InMode(Mode::Serve);
             // The names of one argument are split at commas, a repeated option adds to them
             // instead of replacing them, and the final dot of a full host name is dropped:
             // "BBS.Example.org." becomes "bbs.example.org".
             line.ServerNames = {"bbs.example.org", "www.example.org", "proxy"};
             return line;
         }()},
        {{"--history"}, Following(Mode::History, false)},
        {{"--config"}, InMode(Mode::Config)},
        {{"--check"}, InMode(Mode::Check)},
        {{"--json", "--check"}, Following(Mode::Check, true)},
        {{"--history", "--json"}, Following(Mode::History, true)},
        {{"--history=1000", "--json"}, [] {
             // A --history without a count, as in the cases above, leaves HistoryCount at its
             // default.
             CommandLine line = Following(Mode::History, true);
             line.HistoryCount = 1000;
             return line;
         }()},
        {{"--watch", "--json"}, Following(Mode::Watch, true)},
        {{"--watch", "--on-event=/usr/bin/notify"}, Following(Mode::Watch, false, "/usr/bin/notify")},
        {{"--on-event", "alert"}, Following(Mode::FullScreen, false, "alert")},
        {{"--no-mouse"}, [] {
             // The mouse is on by default, so the option is tested by the field turning false.
             CommandLine line;
             line.Mouse = false;
             return line;
         }()},
        {{"--no-m", "--overview", "notes.txt"}, [] {
             CommandLine line = Overview("notes.txt");
             line.Mouse = false;
             return line;
         }()},
    };
    for (const Accepted& c : cases) {
        std::string shown;
        // The brackets show where each argument begins and ends, so that an empty one or one with
        // blanks can be told in a failure.
        for (const std::string& a : c.Arguments) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        ParsedCommandLine parsed = ParseCommandLine(c.Arguments);
        EXPECT_EQ(parsed.Error, "");
        // EXPECT_TRUE reports no field values when it fails; the trace with the arguments tells
        // which case it was.
        EXPECT_TRUE(parsed.Line == c.Line);
    }
}

TEST(CommandLineParse, RefusalsSayWhatIsWrongInOneLine) {
    // Of two modes the message names the later one first: "--send 3 --list a" gives "--list and
    // --send". Parsing stops at the first bad option, so in -xV the x is refused before V can ask
    // for the version, while -Vx in the accepted cases is the version. A single dash starts a
    // bundle of short options, which is why -list complains about 'l'. Whether --json or
    // --overview fits the mode cannot depend on the order, since --json may stand before --list.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"--list", "-xV"}, "invalid option -- 'x'"},
        {{"-list"}, "invalid option -- 'l'"},
        {{"--help=yes"}, "option '--help' takes no argument"},
        {{"--list=1"}, "option '--list' takes no argument"},
        {{"--send"}, "option '--send' needs an argument"},
        {{"--send", "3"}, "--send needs the FILE to deliver (- for standard input)"},
        {{"--send", "3", "a", "b"}, "extra operand 'b'"},
        {{"--send", "3", "--send", "4", "a"}, "--send given twice"},
        {{"--send", "3", "--list", "a"}, "--list and --send cannot be used together"},
        {{"--list", "--send", "3", "a"}, "--send and --list cannot be used together"},
        {{"--list", "notes.txt"}, "--list takes no file: 'notes.txt'"},
        {{"--json"}, "--json goes with --list, --history, --watch or --check only"},
        {{"--json", "notes.txt"}, "--json goes with --list, --history, --watch or --check only"},
        {{"--send", "3", "--json", "a"}, "--json goes with --list, --history, --watch or --check only"},
        {{"a", "b"}, "extra operand 'b'"},
        {{"--overview", "--list"}, "--overview goes with the full screen only"},
        {{"--send", "3", "--overview", "a"}, "--overview goes with the full screen only"},
        {{"--overview=1"}, "option '--overview' takes no argument"},
        {{"--list", "--no-mouse"}, "--no-mouse goes with the full screen only"},
        {{"--send", "0", "a"}, "invalid nodes '0' for --send: give a node from 1 to 999, a list such as 1,3-5, or all"},
        {{"--serve", "notes.txt"}, "--serve takes no file: 'notes.txt'"},
        {{"--serve", "--list"}, "--list and --serve cannot be used together"},
        {{"--serve", "--serve"}, "--serve given twice"},
        {{"--sign-in", "--serve"}, "--serve and --sign-in cannot be used together"},
        {{"--sign-in", "--public"}, "--public goes with --serve only"},
        {{"--sign-in", "x"}, "--sign-in takes no file: 'x'"},
        {{"--sign-in=ftp://bbs/"}, "invalid link 'ftp://bbs/' for --sign-in: give http://HOST:PORT/ or https://HOST/"},
        {{"--sign-in=http://bbs/a/"}, "invalid link 'http://bbs/a/' for --sign-in: give http://HOST:PORT/ or https://HOST/"},
        {{"--sign-in=http://:80/"}, "invalid link 'http://:80/' for --sign-in: give http://HOST:PORT/ or https://HOST/"},
        {{"--public"}, "--public goes with --serve only"},
        {{"--list", "--token-file=t"}, "--token-file goes with --serve only"},
        {{"--token-file"}, "option '--token-file' needs an argument"},
        {{"--list", "--server-name=a"}, "--server-name goes with --serve only"},
        {{"--serve", "--server-name=a,,b"}, "invalid name 'a,,b' for --server-name: " + std::string(HostNamesHint)},
        {{"--serve", "--server-name=evil:80"}, "invalid name 'evil:80' for --server-name: " + std::string(HostNamesHint)},
        {{"--serve", "--server-name="}, "invalid name '' for --server-name: " + std::string(HostNamesHint)},
        {{"--watch", "--list"}, "--list and --watch cannot be used together"},
        {{"--history", "notes.txt"}, "--history takes no file: 'notes.txt'"},
        {{"--history", "--history=3"}, "--history given twice"},
        {{"--history=0"}, "invalid count '0' for --history: a whole number from 1"},
        {{"--history=-5"}, "invalid count '-5' for --history: a whole number from 1"},
        {{"--history=10k"}, "invalid count '10k' for --history: a whole number from 1"},
        {{"--history="}, "invalid count '' for --history: a whole number from 1"},
        {{"--check", "notes.txt"}, "--check takes no file: 'notes.txt'"},
        {{"--config", "--json"}, "--json goes with --list, --history, --watch or --check only"},
        {{"--config", "--check"}, "--check and --config cannot be used together"},
        {{"--on-event=notify", "--list"}, "--on-event goes with the full screen or --watch only"},
        {{"--on-event="}, "--on-event needs a PROGRAM"},
    };
    // These share one message, so they are built here and not listed in the table. Both parts are
    // required, the port ends at 65535, and an IPv6 address needs its brackets: in ::1:8437
    // nothing tells the port from the address.
    for (const char* address : {"localhost", "8437", ":8437", "127.0.0.1:", "127.0.0.1:65536", "::1:8437",
                                "[::1]8437", "[]:80", "1.2.3.4:x"})
        EXPECT_EQ(ParseCommandLine({std::string("--serve=") + address}).Error,
                  "invalid address '" + std::string(address) +
                      "' for --serve: give ADDRESS:PORT, such as 127.0.0.1:8437 or [::1]:8437")
            << address;
    for (const auto& [arguments, error] : cases) {
        std::string shown;
        for (const std::string& a : arguments) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(ParseCommandLine(arguments).Error, error);
    }
}

TEST(CommandLineParse, EachParseStartsAfresh) {
    // getopt_long keeps its place in globals; a second parse must not
    // start where the first left off.
    ASSERT_EQ(ParseCommandLine({"--list", "-x"}).Error, "invalid option -- 'x'");
    // A place left over from the failed parse would lie beyond this single argument: --list would
    // be missed and the default line returned.
    EXPECT_TRUE(ParseCommandLine({"--list"}).Line == InMode(Mode::List));
    EXPECT_TRUE(ParseCommandLine({"a"}).Line == Editor("a"));
}

TEST(NodeSelectionParse, NodesListsRangesAndAll) {
    // A selection comes out sorted and without duplicates: "5,1,5" is 1 and 5, and "1,3-5" is 1,
    // 3, 4 and 5. Nodes run from 1 to 999, and leading zeros are allowed. One bad part refuses the
    // whole text: 998-1000 is not cut off at 999, nor is 5-3 turned round. Signs, blanks and empty
    // parts are refused, and "all" must stand alone in lower case.
    const std::vector<std::pair<std::string, std::optional<NodeSelection>>> cases = {
        {"all", All},
        {"3", Nodes({3})},
        {"1,3-5", Nodes({1, 3, 4, 5})},
        {"5,1,5", Nodes({1, 5})},
        {"007", Nodes({7})},
        {"999", Nodes({999})},
        {"4-4", Nodes({4})},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"1000", std::nullopt},
        {"998-1000", std::nullopt},
        {"5-3", std::nullopt},
        {"1,,2", std::nullopt},
        {"1,", std::nullopt},
        {"-3", std::nullopt},
        {"3-", std::nullopt},
        {"1-2-3", std::nullopt},
        {"+3", std::nullopt},
        {" 3", std::nullopt},
        {"ALL", std::nullopt},
        {"all,3", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE("[" + text + "]");
        EXPECT_EQ(ParseNodeSelection(text), want);
    }
}

TEST(OptionTable, EachOptionOnceAndEveryOneInTheHelp) {
    std::set<std::string> longs;
    std::set<char> shorts;
    std::string help = UsageText();
    for (const OptionForm& option : Options()) {
        // insert gives false in second when the name is already in the set, which is how a
        // duplicate in the table shows.
        EXPECT_TRUE(longs.insert(option.Long).second) << option.Long;
        // 0 marks an option without a short form. Several options may have none, so they must not
        // be counted as duplicates of each other.
        if (option.Short != 0) {
            EXPECT_TRUE(shorts.insert(option.Short).second) << option.Short;
        }
        // The two blanks require the heading to end there, set apart from its description; without
        // them a longer option that begins the same way could satisfy the search.
        EXPECT_NE(help.find(OptionHeading(option) + "  "), std::string::npos) << OptionHeading(option);
    }
    // Pins both the form of a heading, short name before long, and the place of help as the first
    // entry of the table.
    EXPECT_EQ(OptionHeading(Options()[0]), "-h, --help");
    EXPECT_EQ(VersionText(), std::string("quillomatic ") + QUILL_VERSION + "\n");
    // --help is read in an 80-column terminal.
    std::size_t start = 0;
    // The length leaves out the newline: one found 79 bytes after start is still allowed, one at
    // 80 is not. Text after the last newline is not measured.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

}  // namespace quill
