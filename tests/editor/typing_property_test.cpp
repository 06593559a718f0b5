// What is typed is what is stored: random words typed through the command
// loop, in insert and in overwrite mode, at the end of the text and into
// it, with Enters, Backspaces and Ctrl-Backspaces among them. After every
// run of keys the words of the stored lines, read in order, are the words
// typed (those deleted gone), no line is longer than the window's line, and
// the window shows the stored lines.
//
// The model is a list of words; the text's layout is read back from the
// list. A word longer than a line is cut into pieces: a whole line of it,
// then the start of the next line, and the pieces joined give the word.
//
// Overwrite mode replaces what stands ahead of the cursor by design, so
// the runs keep it where nothing stands ahead: at the end of the text, or
// on empty lines opened for the run with Ctrl-U (more of them than it can
// fill). Insert mode also types after any word, in the middle of its line
// or at its end, each run starting with a blank or an Enter, so that
// nothing typed touches the words around it. A Backspace takes back only
// characters of the word being typed; a Ctrl-Backspace comes right after
// one of them.
//
// QUILLO_TYPING_TRIALS=n runs n more trials from random seeds and prints
// the seed of any that fails, to be kept in RegressionSeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_fixture.h"

namespace quill {

namespace {

constexpr int Cols = 59;
constexpr int Rows = 15;
constexpr int RunsPerTrial = 10;

// Every trial of a test run; a failure names its seed.
constexpr std::uint32_t FixedSeeds[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    101, 202, 303, 404, 505, 606, 707, 808, 909, 1234, 4321, 8675309, 31337, 271828, 314159, 65537,
};
// Seeds that once failed, kept so that the fault they found stays found.
constexpr std::uint32_t RegressionSeeds[] = {3536466380u};

// A word of the lines: where it stands and whether it ends its line.
struct Token {
    int Line, Col;
    std::string Chars;
};

std::vector<Token> TokensOf(const std::vector<std::string>& lines) {
    std::vector<Token> tokens;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] == ' ') {
                ++at;
                continue;
            }
            std::size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            tokens.push_back({static_cast<int>(n) + 1, static_cast<int>(at) + 1, line.substr(at, end - at)});
            at = end;
        }
    }
    return tokens;
}

// Where a word of the model stands: its first character, and the column
// just after its last one.
struct Placed {
    int Line, Col;
    int EndLine, EndCol;
};

// The words of the lines against the model, or why they differ.
std::optional<std::vector<Placed>> Align(const std::vector<std::string>& lines, const std::vector<std::string>& words,
                                         std::string& why) {
    const std::vector<Token> tokens = TokensOf(lines);
    std::vector<Placed> placed;
    std::size_t t = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        if (t >= tokens.size()) {
            why = "word " + std::to_string(w) + " \"" + word + "\" missing at the end";
            return std::nullopt;
        }
        Placed at{tokens[t].Line, tokens[t].Col, 0, 0};
        std::string joined = tokens[t].Chars;
        while (joined != word) {
            const Token& piece = tokens[t];
            const bool whole_line = piece.Col == 1 && piece.Chars.size() == static_cast<std::size_t>(Cols);
            const bool continued = t + 1 < tokens.size() && tokens[t + 1].Line == piece.Line + 1 && tokens[t + 1].Col == 1;
            if (!word.starts_with(joined) || !whole_line || !continued) {
                why = "word " + std::to_string(w) + " \"" + word + "\" reads as \"" + joined + "\" at line " +
                      std::to_string(at.Line) + ", column " + std::to_string(at.Col);
                return std::nullopt;
            }
            joined += tokens[++t].Chars;
        }
        at.EndLine = tokens[t].Line;
        at.EndCol = tokens[t].Col + static_cast<int>(tokens[t].Chars.size());
        placed.push_back(at);
        ++t;
    }
    if (t < tokens.size()) {
        why = "\"" + tokens[t].Chars + "\" at line " + std::to_string(tokens[t].Line) + " was never typed";
        return std::nullopt;
    }
    return placed;
}

// What a run types, one step at a time.
struct Step {
    enum Kind { Char, Blank, Enter, Backspace, CtrlBackspace } What;
    std::uint8_t Ch = 0;
};

// Characters of words: letters, digits, punctuation and some of the code
// page's own letters and graphics.
const std::string WordChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?-'()"
    "\x82\x81\x94\xA4\xE1\xAB\xC9\xCD";

class TypingProperty : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Open();
    }

    std::vector<std::string> Stored() const {
        std::vector<std::string> lines;
        for (int n = 1; n <= List->Count; ++n) lines.push_back(Line(n));
        return lines;
    }
    int LastTextLine() const {
        int last = 0;
        for (int n = 1; n <= List->Count; ++n)
            if (!Line(n).empty()) last = n;
        return last;
    }

    // The cursor at a place of the text, scrolled somewhere that shows it.
    void Place(int line, int column) {
        std::uniform_int_distribution<int> row(0, std::min(Rows - 1, line - 1));
        int above = row(Random);
        Window->CurLine = static_cast<std::int16_t>(line);
        Window->TopLine = static_cast<std::int16_t>(line - above);
        Window->ScreenRow = static_cast<std::uint8_t>(above + 1);
        Window->CursorCol = static_cast<std::uint8_t>(column);
    }

    bool Chance(double p) { return std::bernoulli_distribution(p)(Random); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random); }

    std::string RandomWord() {
        int roll = Between(1, 100);
        int length = roll <= 70 ? Between(1, 8) : roll <= 90 ? Between(9, 30) : Between(31, 70);
        std::string word;
        for (int i = 0; i < length; ++i) word += WordChars[static_cast<std::size_t>(Between(0, int(WordChars.size()) - 1))];
        return word;
    }

    // The keys of one word, with Backspaces and Ctrl-Backspaces among its
    // characters; gives what is left of it.
    std::string TypeWord(std::vector<Step>& steps) {
        const std::string target = RandomWord();
        std::string left;
        for (char ch : target) {
            steps.push_back({Step::Char, static_cast<std::uint8_t>(ch)});
            left += ch;
            if (Chance(0.04)) {
                // Mostly a few, now and then the whole word.
                int most = static_cast<int>(left.size());
                int count = Chance(0.1) ? most : Between(1, std::min(most, 4));
                for (int i = 0; i < count; ++i) steps.push_back({Step::Backspace});
                left.resize(left.size() - static_cast<std::size_t>(count));
            }
            if (!left.empty() && Chance(0.04)) steps.push_back({Step::CtrlBackspace});
        }
        return left;
    }

    void Separator(std::vector<Step>& steps) {
        int roll = Between(1, 100);
        if (roll <= 20) {
            steps.push_back({Step::Enter});
            return;
        }
        steps.push_back({Step::Blank});
        if (roll > 85) steps.push_back({Step::Blank});
    }

    static void Script(MemoryBackend& keys, const std::vector<Step>& steps, std::ostream& log) {
        for (const Step& step : steps) {
            switch (step.What) {
            case Step::Char:
                keys.Key(step.Ch);
                log << static_cast<char>(step.Ch >= 0x80 ? '~' : step.Ch);
                break;
            case Step::Blank:
                keys.Key(' ');
                log << ' ';
                break;
            case Step::Enter:
                keys.Key(13);
                log << "<Enter>";
                break;
            case Step::Backspace:
                keys.Key(8);
                log << "<BS>";
                break;
            case Step::CtrlBackspace:
                keys.Key(0x7F);
                log << "<^BS>";
                break;
            }
        }
    }

    // One run of keys at a place chosen at random; then every check.
    void OneRun(int run) {
        const std::vector<std::string> lines = Stored();
        std::string why;
        const std::vector<Placed> placed = *Align(lines, Words, why);

        const bool insert = Chance(0.5);
        enum { NewLine, AfterWord, Opened } where = NewLine;
        std::size_t word = Words.size();  // AfterWord: after it; Opened: before it (the end when none)
        if (!Words.empty()) {
            int roll = Between(1, 3);
            if (roll == 2) {
                where = AfterWord;
                word = insert ? static_cast<std::size_t>(Between(0, int(Words.size()) - 1)) : Words.size() - 1;
            } else if (roll == 3) {
                std::vector<std::size_t> starts;
                for (std::size_t w = 0; w < placed.size(); ++w)
                    if (placed[w].Col == 1) starts.push_back(w);
                starts.push_back(Words.size());
                where = Opened;
                word = starts[static_cast<std::size_t>(Between(0, int(starts.size()) - 1))];
            }
        }

        std::vector<Step> steps;
        std::vector<std::string> typed;
        if (where == AfterWord) Separator(steps);
        const int count = Between(1, 8);
        for (int i = 0; i < count; ++i) {
            if (i > 0) Separator(steps);
            if (std::string left = TypeWord(steps); !left.empty()) typed.push_back(left);
        }

        std::ostringstream log;
        log << "run " << run << (insert ? ", insert" : ", overwrite");
        if (Window->InsertMode != insert) Keys.Extended(Scan::Ins);
        std::size_t insert_at = word;
        switch (where) {
        case NewLine:
            log << ", on a new line after the text: ";
            Place(LastTextLine() + 1, 1);
            break;
        case AfterWord:
            log << ", after word " << word << " \"" << Words[word] << "\": ";
            Place(placed[word].EndLine, placed[word].EndCol);
            insert_at = word + 1;
            break;
        case Opened: {
            // Each step may take a line at most, a character two in a row
            // (the wrap, then the rest of a long word).
            int lines_needed = 4 + 2 * static_cast<int>(steps.size()) / Cols + static_cast<int>(std::count_if(
                steps.begin(), steps.end(), [](const Step& s) { return s.What != Step::Char; })) + 2 * count;
            int line = word < Words.size() ? placed[word].Line : LastTextLine() + 1;
            log << ", on " << lines_needed << " lines opened at line " << line << ": ";
            Place(line, 1);
            for (int i = 0; i < lines_needed; ++i) Keys.Key(21);  // Ctrl-U: nothing cut, an empty line
            break;
        }
        }
        Script(Keys, steps, log);
        Words.insert(Words.begin() + static_cast<std::ptrdiff_t>(insert_at), typed.begin(), typed.end());
        Log.push_back(log.str());
        Run();
        Check();
    }

    void Check() {
        const std::vector<std::string> lines = Stored();
        std::string why;
        ASSERT_TRUE(Align(lines, Words, why)) << why << Context(lines);
        for (std::size_t n = 0; n < lines.size(); ++n)
            ASSERT_LE(lines[n].size(), static_cast<std::size_t>(Cols)) << "line " << n + 1 << Context(lines);
        ASSERT_FALSE(HasLine(*List, List->Count + 1)) << Context(lines);
        ASSERT_EQ(Window->ScreenRow, Window->CurLine - Window->TopLine + 1);
        ASSERT_GE(Window->ScreenRow, 1);
        ASSERT_LE(Window->ScreenRow, Rows);
        for (int r = 1; r <= Rows; ++r) {
            std::string line = GetLine(*List, Window->TopLine + r - 1).str();
            ASSERT_EQ(Shown(r), line + std::string(static_cast<std::size_t>(Cols) - line.size(), ' '))
                << "row " << r << Context(lines);
        }
    }

    std::string Context(const std::vector<std::string>& lines) const {
        std::string text = "\nkeys:\n";
        for (const std::string& run : Log) text += "  " + run + "\n";
        text += "lines:\n";
        for (std::size_t n = 0; n < lines.size(); ++n) text += "  " + std::to_string(n + 1) + " |" + lines[n] + "|\n";
        return text;
    }

    void Trial(std::uint32_t seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random.seed(seed);
        ClearLines(*List);
        Words.clear();
        Log.clear();
        Window->CurLine = Window->TopLine = 1;
        Window->ScreenRow = Window->CursorCol = 1;
        for (int run = 1; run <= RunsPerTrial; ++run) {
            OneRun(run);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << " failed; keep it in RegressionSeeds";
                return;
            }
        }
    }

    std::mt19937 Random;
    std::vector<std::string> Words;
    std::vector<std::string> Log;
};

TEST_F(TypingProperty, EveryTypedWordIsStoredInOrderInBothModes) {
    for (std::uint32_t seed : FixedSeeds) {
        Trial(seed);
        if (HasFatalFailure()) return;
    }
}

TEST_F(TypingProperty, SeedsThatOnceFailedStillPass) {
    for (std::uint32_t seed : RegressionSeeds) {
        Trial(seed);
        if (HasFatalFailure()) return;
    }
}

TEST_F(TypingProperty, MoreTrialsFromRandomSeedsWhenAsked) {
    const char* asked = std::getenv("QUILLO_TYPING_TRIALS");
    const int trials = asked ? std::atoi(asked) : 0;
    if (trials <= 0) GTEST_SKIP() << "set QUILLO_TYPING_TRIALS to run more";
    std::random_device device;
    for (int i = 0; i < trials; ++i) {
        Trial(device());
        if (HasFatalFailure()) return;
    }
}

}  // namespace

}  // namespace quill
