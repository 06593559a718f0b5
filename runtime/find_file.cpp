/*
 * Turns a name typed in any case into the spelling found on disk. The path is walked part by part
 * from the left, and a directory is read only for a part that is missing as written. The same
 * search serves a file about to be written, whose name may not exist yet.
 */
#include "runtime/find_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "runtime/paths.h"

namespace quill {

namespace {

// A link counts as an entry even when its target is gone, since lstat looks at the link itself.
bool EntryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}


// The entry of directory whose name matches name in any case, the first in
// sorted order; empty when there is none.
std::string MatchInDirectory(const std::string& directory, std::string_view name) {
    std::vector<std::string> matches;
    std::error_code error;
    // An empty directory text stands for the current one. An error on opening or stepping ends the
    // loop, leaving the entries gathered so far.
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end;
         !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (SameNameAnyCase(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return {};
    // Directory order is arbitrary, so the smallest name makes the choice repeatable: of Menu.txt
    // and MENU.TXT the latter wins, as capitals sort first.
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

bool SameNameAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

std::string FindFileAnyCase(std::string_view path) {
    std::string written(path);
    if (written.empty() || EntryExists(written)) return written;

    std::string found = written.front() == '/' ? "/" : "";
    std::string_view rest = path;
    bool lost = false;  // a part was found in no case; the rest stays as written
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        std::string name(part);
        if (!lost && part != "." && part != ".." && !EntryExists(found + name)) {
            std::string match = MatchInDirectory(found, part);
            if (match.empty())
                lost = true;
            else
                name = match;
        }
        // The real spelling goes in, so that the next part is sought in the directory just found:
        // docs/readme may become DOCS/ and then DOCS/README.
        found += name;
        if (!rest.empty()) found += '/';
    }
    return found;
}

std::string FindFileToWrite(std::string_view directory, std::string_view name) {
    std::string found = FindFileAnyCase(directory);
    std::string exact = JoinPath(found, name);
    if (EntryExists(exact)) return exact;
    std::string match = MatchInDirectory(found, name);
    if (!match.empty()) return JoinPath(found, match);
    // A file that exists in no case gets an upper-case name: news.txt becomes NEWS.TXT.
    std::string upper(name);
    for (char& ch : upper) ch = AsciiUpper(ch);
    return JoinPath(found, upper);
}

}  // namespace quill
