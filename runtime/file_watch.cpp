#include "runtime/file_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "runtime/find_file.h"
#include "runtime/paths.h"

namespace quill {

namespace {

constexpr int PollMs = 1000;

// File systems on which inotify hears only of the changes made through
// this machine's kernel: a BBS on another machine (or under Windows, for
// 9p) writes without a word.
constexpr long RemoteFileSystems[] = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, V9FS_MAGIC, FUSE_SUPER_MAGIC,
    CEPH_SUPER_MAGIC, AFS_SUPER_MAGIC, CODA_SUPER_MAGIC, NCP_SUPER_MAGIC,
    0x786F4256,  // VirtualBox shared folders
};

// What of the file's directory counts: the file written in place, or a
// file created, moved or renamed there under its name.
constexpr std::uint32_t Events = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

bool OnRemoteFileSystem(const std::string& directory) {
    struct statfs info {};
    if (::statfs(directory.c_str(), &info) != 0) return true;
    return std::find(std::begin(RemoteFileSystems), std::end(RemoteFileSystems),
                     static_cast<long>(info.f_type)) != std::end(RemoteFileSystems);
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool FileWatch::Look::operator==(const Look& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec;
}

FileWatch::FileWatch(std::string path, Mode mode) : path_(std::move(path)) {
    PathParts parts = SplitPath(path_);
    const std::string& directory = parts.Directory;
    name_ = parts.Name;
    look_ = LookAt(path_);
    if (mode == Mode::Poll || IsLink(path_) || OnRemoteFileSystem(directory)) return;
    notify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_fd_ < 0) return;
    file_wd_ = ::inotify_add_watch(notify_fd_, directory.c_str(), Events | IN_ONLYDIR);
    if (file_wd_ < 0) StartPolling();
}

FileWatch::~FileWatch() {
    if (notify_fd_ >= 0) ::close(notify_fd_);
}

int FileWatch::WaitMs() const { return Polling() ? PollMs : -1; }

FileWatch::Look FileWatch::LookAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

void FileWatch::StartPolling() {
    if (notify_fd_ >= 0) ::close(notify_fd_);
    notify_fd_ = file_wd_ = extra_wd_ = -1;
    look_ = LookAt(path_);
    extra_look_ = extra_.empty() ? Look{} : LookAt(extra_);
}

bool FileWatch::Changed() {
    if (!Polling()) return TakeNotices();
    Look now = LookAt(path_);
    // A directory's own time moves on whenever an entry comes, goes or is
    // renamed.
    Look extra = extra_.empty() ? Look{} : LookAt(extra_);
    bool changed = !(now == look_) || !(extra == extra_look_);
    look_ = now;
    extra_look_ = extra;
    return changed;
}

void FileWatch::AlsoWatchDirectory(const std::string& directory) {
    if (directory == extra_) return;
    extra_ = directory;
    extra_look_ = extra_.empty() ? Look{} : LookAt(extra_);
    if (!Polling()) WatchExtraDirectory();
}

void FileWatch::WatchExtraDirectory() {
    // The same directory as the file's gives the same watch, which stays.
    if (extra_wd_ >= 0 && extra_wd_ != file_wd_) ::inotify_rm_watch(notify_fd_, extra_wd_);
    extra_wd_ = -1;
    if (extra_.empty()) return;
    if (IsLink(extra_) || OnRemoteFileSystem(extra_)) {
        StartPolling();
        return;
    }
    extra_wd_ = ::inotify_add_watch(notify_fd_, extra_.c_str(), Events | IN_ONLYDIR);
    if (extra_wd_ < 0) StartPolling();
}

// Reads every event waiting; true when one may concern the file. The name
// is matched in any case, as the file itself was found.
bool FileWatch::TakeNotices() {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        ssize_t got = ::read(notify_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return changed;
        if (got <= 0) {
            StartPolling();
            return true;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            const bool ours = event.wd == file_wd_ || event.wd == extra_wd_;
            // A directory went away or was unmounted: its watch is gone. (A
            // watch given up for another directory ends the same way.)
            if ((event.mask & IN_IGNORED) != 0 && ours) {
                StartPolling();
                return true;
            }
            // Events were lost: any of them may have been the file's.
            if ((event.mask & IN_Q_OVERFLOW) != 0 || (event.len > 0 && SameNameAnyCase(name, name_)) ||
                (event.wd == extra_wd_ && (event.mask & IN_IGNORED) == 0))
                changed = true;
        }
    }
}

bool NamesAnotherFile(int fd, const std::string& path) {
    struct stat open_file {}, named {};
    if (::fstat(fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return open_file.st_dev != named.st_dev || open_file.st_ino != named.st_ino;
}

}  // namespace quill
