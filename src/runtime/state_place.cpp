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
    if (named.Source != SettingSource::Default && named.Value && SameDirectory(*named.Value, directory))
        return MakeDirectories(directory, SharedDirectoryMode, 0755);
    return MakePrivateDirectories(directory);
}

}  // namespace quill
