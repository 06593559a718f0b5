// Names in any case on a file system that tells cases apart, as DOS finds
// them: the sysop types names in upper case or lower, and a BBS copied
// from DOS leaves its files and directories in either. Every path the
// program opens is looked up here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The path to open for a name given in any case. A path that exists as
// written is kept. Otherwise each part that does not exist as written is
// looked up in its directory without regard to case (ASCII letters only);
// of several such names the first in sorted order is taken. A part found
// in no case is kept as written, so opening the result fails as it should.
std::string FindFileAnyCase(std::string_view path);

// The path to write a file of this name to, in a directory found in any
// case: a file whose name differs only in case is replaced under its own
// name (node3.ra for NODE3.RA); a new file takes the name in upper case.
std::string FindFileToWrite(std::string_view directory, std::string_view name);

// The names of one directory, listed once, for many names to be found in
// it: a send to every node lists its directory once, not once a node.
struct DirectoryNames {
    std::string Directory;           // found in any case
    std::vector<std::string> Names;  // sorted; none when it cannot be read
};
DirectoryNames ListDirectory(std::string_view directory);
// FindFileToWrite in a directory listed already.
std::string FindFileToWrite(const DirectoryNames& listing, std::string_view name);

// Whether two names are the same but for the case of their ASCII letters.
bool SameNameAnyCase(std::string_view a, std::string_view b);

}  // namespace quill
