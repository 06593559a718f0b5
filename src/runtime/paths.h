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

// Makes a directory of this mode (the setgid bit too, whatever the umask
// says) and those above it that are missing, of the mode above; 0, or the
// errno of the one that could not be made.
int MakeDirectories(const std::string& directory, unsigned mode, unsigned above);
// The same, each private to the user (0700), as the user's own state is kept.
int MakePrivateDirectories(const std::string& directory);

}  // namespace quill
