#include "runtime/state_place.h"

#include <sys/stat.h>
#include <unistd.h>


#include "runtime/paths.h"
#include "runtime/settings.h"

namespace quill {

namespace {

constexpr mode_t SharedDirectoryMode = 02770;

std::string WithoutEndSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
bool SameDirectory(const std::string& a, const std::string& b) { return WithoutEndSlash(a) == WithoutEndSlash(b); }

}  // namespace

std::string StateDirectory() { return Setting("QUILLO_STATE"); }

bool IsSharedDirectory(const std::string& directory) {
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISGID) != 0;
}

mode_t StateFileMode(const std::string& directory, bool secret) {
    if (!IsSharedDirectory(directory)) return 0600;
    return secret ? 0640 : 0660;
}

bool FitStateFileMode(int fd, const std::string& directory, bool secret) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    const mode_t wanted = StateFileMode(directory, secret);
    if ((info.st_mode & 07777) == wanted) return true;
    return info.st_uid == ::geteuid() && ::fchmod(fd, wanted) == 0;
}

int MakeStateDirectory(const std::string& directory) {
    const SettingValue named = LookUpSetting("QUILLO_STATE");
    const bool state_place = named.Value && SameDirectory(*named.Value, directory);
    if (state_place && named.Source != SettingSource::Default)
        return MakeDirectories(directory, SharedDirectoryMode, 0755);
    if (int error = MakePrivateDirectories(directory); error != 0) return error;
    // The user's own state place found open to others (made by hand, or by
    // an older version) is made theirs alone again, unless it is shared
    // with a group on purpose; a link leads where the user chose.
    struct stat info {};
    if (state_place && ::lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISGID) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(directory.c_str(), 0700);
    return 0;
}

}  // namespace quill
