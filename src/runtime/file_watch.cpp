#include "runtime/file_watch.h"

#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// A file's own inode: written in place, cut, or its permissions changed.
constexpr std::uint32_t InodeEvents = IN_MODIFY | IN_ATTRIB;
// The entries of a directory that come and go under a name. A file that is
// there needs no IN_CREATE: a new one comes by a rename, and the
// temporaries of a writer that renames are then never heard.
constexpr std::uint32_t EntryGone = IN_DELETE | IN_MOVED_FROM;
constexpr std::uint32_t EntryCome = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t DirectoryItself = IN_DELETE_SELF | IN_MOVE_SELF;

bool OnRemoteFileSystem(const std::string& directory) {
    struct statfs info {};
    if (::statfs(directory.c_str(), &info) != 0) return false;  // not there: its parent is watched
    return std::find(std::begin(RemoteFileSystems), std::end(RemoteFileSystems),
                     static_cast<long>(info.f_type)) != std::end(RemoteFileSystems);
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool FileWatch::Look::operator==(const Look& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Mode == other.Mode && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
}

FileWatch::FileWatch(Mode mode) : poll_only_(mode == Mode::Poll) {
    if (poll_only_) return;
    notify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FileWatch::~FileWatch() {
    if (notify_fd_ >= 0) ::close(notify_fd_);
}

int FileWatch::WaitMs() const { return Polling() ? PollMs : -1; }

FileWatch::Look FileWatch::LookAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mode, info.st_mtim};
}

FileWatch::Identity FileWatch::IdentityOf(const std::string& directory) {
    struct statx info {};
    if (::statx(AT_FDCWD, directory.c_str(), 0, STATX_INO | STATX_BTIME, &info) != 0) return {};
    Identity identity{true, ::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    if ((info.stx_mask & STATX_BTIME) != 0) {
        identity.Born = info.stx_btime.tv_sec;
        identity.BornNs = info.stx_btime.tv_nsec;
    }
    return identity;
}

FileWatch::Subjects FileWatch::WatchFile(const std::string& path) {
    Subject subject;
    subject.IsFile = true;
    subject.Path = path;
    PathParts parts = SplitPath(path);
    subject.Directory = parts.Directory;
    subject.Name = parts.Name;
    return Add(std::move(subject));
}

FileWatch::Subjects FileWatch::WatchDirectory(const std::string& path) {
    Subject subject;
    subject.Path = path;
    // "msg/" and "msg" are one place.
    while (subject.Path.size() > 1 && subject.Path.back() == PathSeparator) subject.Path.pop_back();
    subject.Directory = subject.Path;
    return Add(std::move(subject));
}

FileWatch::Subjects FileWatch::All() const {
    return subjects_.size() >= 32 ? ~Subjects{0} : (Subjects{1} << subjects_.size()) - 1;
}

FileWatch::Subjects FileWatch::Add(Subject subject) {
    subject.Present = Exists(subject.Path);
    subject.Seen = LookAt(subject.Path);
    subject.DirectorySeen = IdentityOf(subject.Directory);
    subjects_.push_back(std::move(subject));
    const Subjects bit = Subjects{1} << (subjects_.size() - 1);
    if (Polling()) return bit;
    Subject& added = subjects_.back();
    if ((added.IsFile && IsLink(added.Path)) || OnRemoteFileSystem(added.Directory)) {
        StartPolling();
        return bit;
    }
    AddPlace(added.Directory);
    WatchPlaces();
    if (added.IsFile && !Polling()) WatchInode(added);
    return bit;
}

void FileWatch::AddPlace(const std::string& directory) {
    for (const Place& place : places_)
        if (place.Path == directory) return;
    PathParts parts = SplitPath(directory);
    places_.push_back({directory, parts.Directory, parts.Name});
}

int FileWatch::WdOf(const std::string& directory) const {
    for (const Watched& watched : watched_)
        if (watched.Path == directory) return watched.Wd;
    return -1;
}

// Each directory's mask is what its subjects need. A directory that is
// removed or renamed away tells so itself; one that cannot be watched now
// (gone for the moment) is waited for in its parent, and so is one named
// through a link, which can be switched to another without a word to
// either. The parent is watched for nothing else: it may be a busy place
// (/tmp, /srv) whose other entries would wake the wait.
void FileWatch::WatchPlaces() {
    std::vector<Watched> needed;
    auto need = [&needed](const std::string& path, std::uint32_t mask) {
        for (Watched& watched : needed)
            if (watched.Path == path) {
                watched.Mask |= mask;
                return;
            }
        needed.push_back({path, -1, mask | IN_ONLYDIR});
    };
    for (const Place& place : places_) {
        std::uint32_t mask = DirectoryItself | EntryGone | IN_MOVED_TO;
        for (const Subject& subject : subjects_)
            if (subject.Directory == place.Path && (!subject.IsFile || !subject.Present)) mask |= IN_CREATE;
        need(place.Path, mask);
        if (place.Path != "/" && !place.Name.empty() && (!Exists(place.Path) || IsLink(place.Path)))
            need(place.Parent, EntryGone | EntryCome);
    }
    for (Watched& watched : needed) {
        for (const Watched& before : watched_)
            if (before.Path == watched.Path && before.Mask == watched.Mask) watched.Wd = before.Wd;
        if (watched.Wd < 0) watched.Wd = ::inotify_add_watch(notify_fd_, watched.Path.c_str(), watched.Mask);
    }
    // A watch no longer needed (the parent of a directory that is back)
    // is given up, so that it wakes nothing.
    for (const Watched& before : watched_)
        if (before.Wd >= 0 && std::none_of(needed.begin(), needed.end(),
                                           [&before](const Watched& now) { return now.Wd == before.Wd; }))
            ::inotify_rm_watch(notify_fd_, before.Wd);
    watched_ = std::move(needed);
    // With neither a place nor its parent, nothing would ever be heard of it again.
    for (const Place& place : places_)
        if (WdOf(place.Path) < 0 && WdOf(place.Parent) < 0) {
            StartPolling();
            return;
        }
}

// A file's own inode, where it is a regular file: a device in its place
// (a link to /dev/null, say) would wake the wait at every write of every
// other program to it. A link put in its place is polled from now on, as
// one there from the start is.
void FileWatch::WatchInode(Subject& subject) {
    if (subject.Present && IsLink(subject.Path)) {
        StartPolling();
        return;
    }
    struct stat info {};
    const bool regular = subject.Present && ::stat(subject.Path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const int old = subject.InodeWd;
    subject.InodeWd = regular ? ::inotify_add_watch(notify_fd_, subject.Path.c_str(), InodeEvents) : -1;
    // The old inode (a file renamed over, still open elsewhere) is heard no more.
    if (old >= 0 && old != subject.InodeWd) ::inotify_rm_watch(notify_fd_, old);
}

void FileWatch::StartPolling() {
    if (notify_fd_ >= 0) ::close(notify_fd_);
    notify_fd_ = -1;
    for (Subject& subject : subjects_) {
        subject.InodeWd = -1;
        subject.Seen = LookAt(subject.Path);
        subject.DirectorySeen = IdentityOf(subject.Directory);
    }
    watched_.clear();
}

FileWatch::Noticed FileWatch::Take() { return Polling() ? Poll() : TakeNotices(); }

FileWatch::Noticed FileWatch::Poll() {
    Noticed noticed;
    for (std::size_t i = 0; i < subjects_.size(); ++i) {
        Subject& subject = subjects_[i];
        // A directory's own time moves on whenever an entry comes, goes or
        // is renamed.
        Look now = LookAt(subject.Path);
        if (!(now == subject.Seen)) noticed.Changed |= Subjects{1} << i;
        subject.Seen = now;
        if (!subject.IsFile) continue;
        Identity directory = IdentityOf(subject.Directory);
        if (!(directory == subject.DirectorySeen)) noticed.Replaced = true;
        subject.DirectorySeen = directory;
    }
    return noticed;
}

// Reads every event waiting and keeps those that concern a subject. Names
// are matched in any case, as the files themselves were found.
FileWatch::Noticed FileWatch::TakeNotices() {
    alignas(inotify_event) char buffer[4096];
    Noticed noticed;
    for (;;) {
        ssize_t got = ::read(notify_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            StartPolling();
            return {All(), true};
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = event.len > 0 ? buffer + at + sizeof event : "";
            at += static_cast<ssize_t>(sizeof event + event.len);
            TakeEvent(event.mask, event.wd, name, noticed);
        }
    }
    // A file that came or went needs IN_CREATE in its directory or no more;
    // a write in place changes no watch.
    if (!Polling() && !noticed.Replaced && came_or_went_) WatchPlaces();
    came_or_went_ = false;
    return noticed;
}

void FileWatch::TakeEvent(std::uint32_t mask, int wd, const char* name, Noticed& noticed) {
    // Events were lost: any of them may have been a subject's.
    if ((mask & IN_Q_OVERFLOW) != 0) {
        noticed = {All(), true};
        return;
    }
    for (const Place& place : places_) {
        if (wd == WdOf(place.Parent) && (mask & (EntryGone | EntryCome)) != 0 && SameNameAnyCase(name, place.Name))
            noticed.Replaced = true;
        if (wd != WdOf(place.Path)) continue;
        // The directory itself went away, was renamed or unmounted.
        if ((mask & (DirectoryItself | IN_IGNORED | IN_UNMOUNT)) != 0) {
            noticed.Replaced = true;
            continue;
        }
        for (std::size_t i = 0; i < subjects_.size(); ++i) {
            Subject& subject = subjects_[i];
            if (subject.Directory != place.Path) continue;
            if (!subject.IsFile) {
                noticed.Changed |= Subjects{1} << i;
                continue;
            }
            if (!SameNameAnyCase(name, subject.Name)) continue;
            noticed.Changed |= Subjects{1} << i;
            const bool present = (mask & EntryCome) != 0;
            came_or_went_ = came_or_went_ || present != subject.Present;
            subject.Present = present;
            WatchInode(subject);
        }
    }
    for (std::size_t i = 0; i < subjects_.size(); ++i)
        if (wd == subjects_[i].InodeWd && (mask & InodeEvents) != 0) noticed.Changed |= Subjects{1} << i;
}

}  // namespace quill
