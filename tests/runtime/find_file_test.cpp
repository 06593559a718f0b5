#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "runtime/find_file.h"
#include "draw/text_helpers.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// As the prompt and the command line hand names on.
std::string Upper(std::string path) {
    // Only a to z change, whatever the locale; other bytes of the path stay.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
    return path;
}

// Runs the test from inside a directory, as the sysop starts the program.
struct InDirectory {
    explicit InDirectory(const std::filesystem::path& dir) : Old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(Old); }
    std::filesystem::path Old;
};

}  // namespace

TEST(FindFileAnyCase, APathThatExistsAsWrittenIsKept) {
    TempDir dir;
    dir.Write("NOTES.TXT", "a");
    dir.Write("notes.txt", "b");
    EXPECT_EQ(FindFileAnyCase(dir.File("NOTES.TXT")), dir.File("NOTES.TXT"));
    EXPECT_EQ(FindFileAnyCase(dir.File("notes.txt")), dir.File("notes.txt"));
}

TEST(FindFileAnyCase, AnUpperCasedPathFindsTheFileInEveryDirectoryOnTheWay) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path / "Sub");
    dir.Write("Sub/notes.txt", "x");
    // The temporary directory's own path is upper-cased too, so directories above Sub must be
    // matched as well.
    EXPECT_EQ(FindFileAnyCase(Upper(dir.File("Sub/notes.txt"))), dir.File("Sub/notes.txt"));
}

TEST(FindFileAnyCase, OfNamesThatDifferOnlyInCaseTheFirstInSortedOrderWins) {
    TempDir dir;
    dir.Write("notes.txt", "lower");
    dir.Write("Notes.txt", "mixed");
    dir.Write("nOTES.TXT", "odd");
    // No file has this exact spelling; N (4Eh) sorts before n (6Eh), so Notes.txt precedes
    // nOTES.TXT and notes.txt.
    EXPECT_EQ(FindFileAnyCase(dir.File("NOTES.txt")), dir.File("Notes.txt"));
}

TEST(FindFileAnyCase, ARelativeNameIsLookedUpInTheCurrentDirectory) {
    TempDir dir;
    dir.Write("notes.txt", "x");
    // Destroyed before dir, so the process has left the directory when dir's destructor runs.
    InDirectory here(dir.Path);
    EXPECT_EQ(FindFileAnyCase("NOTES.TXT"), "notes.txt");
    EXPECT_EQ(FindFileAnyCase("./NOTES.TXT"), "./notes.txt");
}

TEST(FindFileAnyCase, ANameFoundInNoCaseIsKeptAsWritten) {
    TempDir dir;
    dir.Write("notes.txt", "x");
    const std::string base = dir.Path.string();
    EXPECT_EQ(FindFileAnyCase(base + "/OTHER.TXT"), base + "/OTHER.TXT");
    // NOPE matches no directory, so NOTES.TXT keeps its capitals although notes.txt exists one
    // level up.
    EXPECT_EQ(FindFileAnyCase(base + "/NOPE/NOTES.TXT"), base + "/NOPE/NOTES.TXT");
    EXPECT_EQ(FindFileAnyCase(""), "");
}

}  // namespace quill
