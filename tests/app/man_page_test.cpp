// The manual page as built: man renders it without a warning, and its
// options, exit codes and editor keys are those of the program's tables;
// the pages of docs/ show the same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/options.h"
#include "editor/key_help.h"
#include "monitor/history_screen.h"
#include "monitor/node_browser.h"
#include "monitor/overview.h"

namespace quill {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a shell command prints, standard error included where it says so.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    int status = ::pclose(pipe);
    if (status != 0) out += "[exit status " + std::to_string(status) + "]";
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a section of the page, after its .SH line.
std::vector<std::string> Section(const std::string& page, const std::string& name) {
    std::vector<std::string> lines, all = Lines(page);
    bool inside = false;
    for (const std::string& line : all) {
        if (line.starts_with(".SH ")) {
            inside = line == ".SH " + name || line == ".SH \"" + name + "\"";
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// A tag line such as .BR \-h ", " \-\-help as it reads: -h, --help.
std::string PlainTag(const std::string& line) {
    std::istringstream in(line);
    std::string macro;
    in >> macro;
    std::vector<std::string> words;
    for (std::string word; in >> std::ws && !in.eof();) {
        if (in.peek() == '"') {
            in.get();
            std::getline(in, word, '"');
        } else {
            in >> word;
        }
        words.push_back(word);
    }
    // .B and .I join their words with blanks, the alternating fonts without.
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) joined += (i > 0 && macro.size() == 2 ? " " : "") + words[i];
    std::string plain;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == '\\' && i + 1 < joined.size() && joined[i + 1] == '-') {
            plain += '-';
            ++i;
        } else if (joined[i] == '\\' && i + 2 < joined.size() && joined[i + 1] == 'f') {
            i += 2;
        } else {
            plain += joined[i];
        }
    }
    return plain;
}

// The tags of the .TP paragraphs of a section, up to a line that starts
// with stop.
std::vector<std::string> Tags(const std::vector<std::string>& section, const std::string& stop = "\x01") {
    std::vector<std::string> tags;
    for (std::size_t i = 0; i + 1 < section.size(); ++i) {
        if (section[i].starts_with(stop)) break;
        if (section[i] == ".TP") tags.push_back(PlainTag(section[i + 1]));
    }
    return tags;
}

// The rows of the table under a heading of a page of docs/, its own
// heading row left out.
std::vector<std::string> DocsTable(const std::string& page, const std::string& heading) {
    std::vector<std::string> rows;
    bool inside = false;
    for (const std::string& line : Lines(ReadText(std::string(DOCS) + "/" + page))) {
        if (line.starts_with("## ")) inside = line == "## " + heading;
        if (inside && line.starts_with("| ")) rows.push_back(line);
    }
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

// The first column of a table's row, without its backticks.
std::string FirstCell(const std::string& row) {
    std::string cell = row.substr(2, row.find(" |", 2) - 2);
    std::erase(cell, '`');
    return cell;
}

}  // namespace

TEST(ManPage, ManRendersItWithoutAWarning) {
    std::string page = std::string(MAN_PAGE);
    EXPECT_EQ(Output("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1 >/dev/null"), "");
    std::string shown = Output("MANWIDTH=80 man -l '" + page + "' 2>/dev/null");
    EXPECT_NE(shown.find("QUILLOMATIC(1)"), std::string::npos);
    EXPECT_NE(shown.find(std::string("Quillomatic ") + QUILL_VERSION), std::string::npos);
    // Nothing runs past the 80 columns, not even an example.
    for (const std::string& line : Lines(shown)) {
        std::size_t columns = 0;
        for (char byte : line) columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        EXPECT_LE(columns, 80u) << line;
    }
}

// The program finds the BBS only through RA: an example without it would
// not run as it stands.
TEST(ManPage, EveryExampleThatRunsTheProgramNamesTheBbs) {
    int runs = 0;
    bool example = false;
    for (const std::string& line : Section(ReadText(MAN_PAGE), "EXAMPLES")) {
        if (line == ".EX" || line == ".EE") example = line == ".EX";
        const std::size_t run = line.find("quillomatic ");
        if (!example || run == std::string::npos) continue;
        ++runs;
        EXPECT_NE(line.substr(0, run).find("RA="), std::string::npos) << line;
    }
    EXPECT_GT(runs, 0);
}

// Every mode and option has its place in the SYNOPSIS.
TEST(ManPage, ItsSynopsisNamesEveryOption) {
    std::string synopsis;
    for (const std::string& line : Section(ReadText(MAN_PAGE), "SYNOPSIS")) synopsis += line + "\n";
    for (std::size_t at; (at = synopsis.find("\\-")) != std::string::npos;) synopsis.erase(at, 1);
    for (const OptionForm& option : Options())
        EXPECT_NE(synopsis.find("-" + std::string(option.Long)), std::string::npos) << "--" << option.Long;
}

TEST(ManPage, ItsOptionsAreTheOptionTable) {
    std::vector<std::string> listed = Tags(Section(ReadText(MAN_PAGE), "OPTIONS"));
    std::vector<std::string> table;
    for (OptionForm option : Options()) {
        // The page sets an argument's name in italics and lower case.
        std::string argument = option.Argument ? option.Argument : "";
        for (char& ch : argument) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        option.Argument = option.Argument ? argument.c_str() : nullptr;
        table.push_back(OptionHeading(option));
    }
    EXPECT_EQ(listed, table);

    std::vector<std::string> documented, headings;
    for (const std::string& row : DocsTable("shell.md", "The options")) documented.push_back(FirstCell(row));
    for (const OptionForm& option : Options()) headings.push_back(OptionHeading(option));
    EXPECT_EQ(documented, headings);
}

TEST(ManPage, ItsExitCodesAndTheDocsAreTheProgramsOwn) {
    std::set<std::string> codes;
    for (const ExitStatusEntry& entry : CommandLineExitStatus) codes.insert(std::to_string(entry.Code));
    // The page lists the command line's codes first, then the full screen's.
    std::vector<std::string> listed = Tags(Section(ReadText(MAN_PAGE), "EXIT STATUS"), ".PP");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), codes);
    EXPECT_EQ(listed.size(), codes.size());

    std::set<std::string> documented;
    for (const std::string& row : DocsTable("shell.md", "Exit status")) documented.insert(FirstCell(row));
    EXPECT_EQ(documented, codes);
}

// F1's table is the one list of the editor's keys: the page tells each of
// them (in its own order and words), and docs/ shows the table itself.
TEST(ManPage, ItsEditorKeysAndTheDocsAreTheHelpWindowsTable) {
    std::vector<std::string> names;
    std::vector<std::string> rows;
    for (const EditorKey& key : EditorKeys()) {
        names.push_back(KeyNames(key));
        rows.push_back("| " + KeyNames(key) + " | " + std::string(key.Does) + " |");
    }
    std::vector<std::string> listed = Tags(Section(ReadText(MAN_PAGE), "THE MESSAGE EDITOR"));
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);

    EXPECT_EQ(DocsTable("screens.md", "The message editor"), rows);
}

// The browser's and the overview's tables are theirs too: the page tells
// each line of them, in their order, and docs/ shows them.
TEST(ManPage, ItsBrowserAndOverviewKeysAndTheDocsAreTheScreensTables) {
    struct Screen {
        const char* Section;
        const char* Docs;
        std::vector<KeyHelpLine> Keys;
    };
    const Screen screens[] = {
        {"THE NODE BROWSER", "The node browser", BrowserKeys()},
        {"THE OVERVIEW", "The overview", OverviewKeys()},
        {"THE HISTORY", "The history screen", HistoryKeys()},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.Section);
        std::vector<std::string> names, rows;
        for (const KeyHelpLine& line : screen.Keys) {
            names.push_back(line.Names);
            rows.push_back("| " + std::string(line.Names) + " | " + line.Does + " |");
        }
        EXPECT_EQ(Tags(Section(ReadText(MAN_PAGE), screen.Section)), names);
        EXPECT_EQ(DocsTable("screens.md", screen.Docs), rows);
    }
}

}  // namespace quill
