// Path texts as the BBS builds them.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// The directory separator of this platform.
inline constexpr char PathSeparator = '/';

// A name in a directory: the separator goes between them unless the
// directory ends with it or with a slash; a name in the empty directory
// stays as it is. Nothing is cut.
std::string JoinPath(std::string_view directory, std::string_view name, char separator = PathSeparator);

// A path's directory ("." for a bare name, "/" for one at the root) and
// the name of its last part.
struct PathParts {
    std::string Directory, Name;
};
PathParts SplitPath(std::string_view path);

// Makes a directory and those above it that are missing, each private to
// the user (0700), as the program's own state is kept; 0, or the errno of
// the one that could not be made.
int MakePrivateDirectories(const std::string& directory);
// The same for a directory that is the program's own alone (its state
// directory): one found open to others is made private (0700) too.
int MakeOwnPrivateDirectory(const std::string& directory);

}  // namespace quill
