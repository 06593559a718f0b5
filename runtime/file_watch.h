// Tells when a file the BBS writes may have changed, so that a reader can
// wait on it instead of reading it again and again.
//
// By inotify on the file's directory, so that a new file renamed over it is
// seen as well as a write in place; the wait needs no timeout then. Where
// inotify is missing or fails, where the file is a symbolic link (its
// target may lie elsewhere), and on the network and user-space file systems
// whose changes made by another machine inotify never hears of, by a check
// of the file's inode, size and modification time once a second.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace quill {

class FileWatch {
public:
    enum class Mode : std::uint8_t {
        Auto,  // inotify where it sees every change, else polling
        Poll,  // the once-a-second check only
    };

    explicit FileWatch(std::string path, Mode mode = Mode::Auto);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The descriptor that becomes readable once the file may have changed;
    // -1 while polling.
    int Fd() const { return notify_fd_; }
    // How long a wait may last before Changed must be asked: -1 (no limit)
    // with inotify, a second while polling.
    int WaitMs() const;
    bool Polling() const { return notify_fd_ < 0; }

    // Whether the file may have changed since the watch began or was last
    // asked; takes what was noticed meanwhile. Never blocks. A failure of
    // inotify turns the watch to polling and counts as a change.
    bool Changed();

    // Counts any change among the entries of this directory as well (one
    // created, written, renamed or removed, whatever its name): the node
    // message files, which the BBS removes once it has shown them. Replaces
    // the directory given before; the empty path watches none. A directory
    // that inotify cannot watch, or cannot see every change of, turns the
    // whole watch to polling.
    void AlsoWatchDirectory(const std::string& directory);

private:
    // What the once-a-second check compares.
    struct Look {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        timespec Modified{};
        bool operator==(const Look& other) const;
    };
    static Look LookAt(const std::string& path);
    void StartPolling();
    bool TakeNotices();
    void WatchExtraDirectory();

    std::string path_;
    std::string name_;  // the file's name in its directory
    int notify_fd_ = -1;
    int file_wd_ = -1;   // the watch of the file's directory
    Look look_;
    std::string extra_;  // the directory of AlsoWatchDirectory; empty for none
    int extra_wd_ = -1;
    Look extra_look_;
};

// True when path names a file other than the one open on fd: the one open
// was replaced (a new file renamed over it). False when the path names
// nothing for the moment, or the same file.
bool NamesAnotherFile(int fd, const std::string& path);

}  // namespace quill
