/*
 * Resolves names against the entries really on disk when their case may differ. FindFileAnyCase
 * walks a path from left to right, and each part it settles becomes the directory in which the
 * next is looked up. The two FindFileToWrite forms settle a single name, one against the disk, the
 * other against a listing from ListDirectory. Such a listing is a snapshot: files created after it
 * are not seen.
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

bool EntryExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // entry under its own name.
    return ::lstat(path.c_str(), &info) == 0;
}


// Of names, the first in sorted order that matches name in any case; empty
// when none does.
std::string MatchAmong(const std::vector<std::string>& names, std::string_view name) {
    std::string match;
    // Directory order is arbitrary, so the smallest match is kept: of Node3.ra and NODE3.RA it is
    // NODE3.RA, as capitals sort first.
    for (const std::string& entry : names)
        if (SameNameAnyCase(entry, name) && (match.empty() || entry < match)) match = entry;
    return match;
}

std::vector<std::string> NamesIn(const std::string& directory) {
    std::vector<std::string> names;
    // With an error code nothing is thrown for a directory that cannot be read: the list comes
    // back empty, or with the names read before the failure.
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end;
         !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// The entry of directory whose name matches name in any case, the first in
// sorted order; empty when there is none.
std::string MatchInDirectory(const std::string& directory, std::string_view name) {
    return MatchAmong(NamesIn(directory), name);
}

std::string UpperName(std::string_view name) {
    std::string upper(name);
    for (char& ch : upper) ch = AsciiUpper(ch);
    return upper;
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
    // With BBS/NODE3.RA on disk, bbs/node3.ra first finds BBS in the current directory, then
    // NODE3.RA in BBS/.
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        std::string name(part);
        // A directory iterator never lists "." and "..", so they are taken as written.
        if (!lost && part != "." && part != ".." && !EntryExists(found + name)) {
            std::string match = MatchInDirectory(found, part);
            if (match.empty())
                lost = true;
            else
                name = match;
        }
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
    return JoinPath(found, match.empty() ? UpperName(name) : match);
}

DirectoryNames ListDirectory(std::string_view directory) {
    DirectoryNames listing{FindFileAnyCase(directory), {}};
    listing.Names = NamesIn(listing.Directory);
    std::sort(listing.Names.begin(), listing.Names.end());
    return listing;
}

std::string FindFileToWrite(const DirectoryNames& listing, std::string_view name) {
    // The search needs Names sorted by plain byte order, as ListDirectory leaves them. An exact
    // name wins over another case that sorts earlier.
    if (std::binary_search(listing.Names.begin(), listing.Names.end(), name))
        return JoinPath(listing.Directory, name);
    std::string match = MatchAmong(listing.Names, name);
    return JoinPath(listing.Directory, match.empty() ? UpperName(name) : match);
}

}  // namespace quill
