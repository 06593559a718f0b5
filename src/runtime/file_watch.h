// Tells when files the BBS writes may have changed, so that a reader can
// wait on them instead of reading them again and again.
//
// A watch follows subjects: a file (written in place, replaced by a file
// renamed over it or made anew, removed) and a directory (any entry
// created, renamed or removed). With inotify each is woken only by what
// concerns it: the file's own inode for writes in place, its directory's
// entries of its name, and the directory's parent for the directory itself
// replaced (a link switched, the directory removed and made again, renamed
// away with a new one in its place). A new file written and renamed over
// the old one wakes the wait once: the temporary's creation and writes are
// not heard. Where inotify is missing or fails, where a file is a symbolic
// link (its target may lie elsewhere), and on the network and user-space
// file systems whose changes made by another machine inotify never hears
// of, the watch checks every subject once a second instead.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace quill {

class FileWatch {
public:
    enum class Mode : std::uint8_t {
        Auto,  // inotify where it sees every change, else polling
        Poll,  // the once-a-second check only
    };

    explicit FileWatch(Mode mode = Mode::Auto);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The subjects, each a bit of what Take gives back: the first is 1, the
    // second 2, and so on.
    using Subjects = std::uint32_t;
    Subjects WatchFile(const std::string& path);
    Subjects WatchDirectory(const std::string& path);

    // The descriptor that becomes readable once a subject may have changed;
    // -1 while polling.
    int Fd() const { return notify_fd_; }
    // How long a wait may last before Take must be asked: -1 (no limit)
    // with inotify, a second while polling.
    int WaitMs() const;
    bool Polling() const { return notify_fd_ < 0; }

    struct Noticed {
        Subjects Changed = 0;
        // A directory of a subject was replaced, removed or renamed: the
        // paths may name other files now, and the watch is to be made anew.
        bool Replaced = false;
        bool Any() const { return Changed != 0 || Replaced; }
    };
    // What was noticed since the watch began or was last asked. Never
    // blocks. A failure of inotify turns the watch to polling and counts as
    // a change of every subject.
    Noticed Take();

private:
    // What the once-a-second check compares.
    struct Look {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        mode_t Mode = 0;
        timespec Modified{};
        bool operator==(const Look& other) const;
    };
    static Look LookAt(const std::string& path);
    // Which directory a path names: another one made in its place differs
    // even where it gets the old one's inode, by its birth time.
    struct Identity {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        std::int64_t Born = 0, BornNs = 0;
        bool operator==(const Identity& other) const = default;
    };
    static Identity IdentityOf(const std::string& directory);

    struct Subject {
        bool IsFile = false;
        std::string Path;
        std::string Directory, Name;  // of a file
        int InodeWd = -1;             // a file's own inode
        bool Present = false;         // a file: there when last seen
        Look Seen;                    // for polling
        Identity DirectorySeen;
    };
    // A directory watched for the subjects in it, and its parent for the
    // directory itself.
    struct Place {
        std::string Path, Parent, Name;
    };
    // One inotify watch of a directory. inotify keeps one watch an inode,
    // so a directory that is a place and another place's parent has one
    // watch with both masks.
    struct Watched {
        std::string Path;
        int Wd = -1;
        std::uint32_t Mask = 0;
    };

    Subjects Add(Subject subject);
    void AddPlace(const std::string& directory);
    void WatchPlaces();
    int WdOf(const std::string& directory) const;
    void WatchInode(Subject& subject);
    void StartPolling();
    Noticed Poll();
    Noticed TakeNotices();
    void TakeEvent(std::uint32_t mask, int wd, const char* name, Noticed& noticed);
    Subjects All() const;

    bool poll_only_ = false;
    int notify_fd_ = -1;
    bool came_or_went_ = false;  // a file subject came or went since the watches were placed
    std::vector<Subject> subjects_;
    std::vector<Place> places_;
    std::vector<Watched> watched_;
};

}  // namespace quill
