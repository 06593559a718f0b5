// The board's events handed to every open /api/events stream. The watch
// publishes from its own thread, the server's threads take them: every
// member is safe to call from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quill::web {

class EventHub {
public:
    // How many events one stream may have waiting. A stream that falls
    // that far behind is dropped, not trimmed: its page reconnects and
    // fetches the whole document again, where a stream missing events in
    // its middle would show a board that never was.
    static constexpr std::size_t Backlog = 256;

    class Stream {
    public:
        // The events published since the last call, oldest first.
        std::vector<std::string> Take();
        // Fell behind by more than Backlog: the stream must end.
        bool Dropped() const;

    private:
        friend class EventHub;
        explicit Stream(std::function<void()> wake) : wake_(std::move(wake)) {}
        mutable std::mutex mutex_;
        std::deque<std::string> waiting_;
        bool dropped_ = false;
        std::function<void()> wake_;
    };

    explicit EventHub(std::size_t most_streams) : most_streams_(most_streams) {}

    // A new stream; wake is called, on the publisher's thread and with no
    // lock held, each time events wait for it (or it is dropped). None
    // when most_streams are open already.
    std::shared_ptr<Stream> Open(std::function<void()> wake);
    void Close(const std::shared_ptr<Stream>& stream);

    // One event, one JSON object on one line, to every open stream.
    void Publish(const std::string& event);

    std::size_t OpenStreams() const;

private:
    const std::size_t most_streams_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Stream>> streams_;
};

}  // namespace quill::web
