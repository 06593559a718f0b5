// The board as the pages follow it: the node list's document as last
// published, and the events handed to every open /api/events stream. The
// watch publishes from its own thread, the server's threads take them:
// every member is safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quill::web {

class EventHub {
public:
    // An event as the stream sends it (its "data:" lines), one copy for
    // every stream.
    using Frame = std::shared_ptr<const std::string>;

    // How much may wait for one stream. A stream past either has fallen
    // behind: what waits is dropped, and its next take is the whole
    // document, told as such, where a stream missing events in its middle
    // would show a board that never was.
    static constexpr std::size_t Backlog = 256;
    static constexpr std::size_t BacklogBytes = 256 * 1024;

    class Stream {
    public:
        // What to send next, oldest first. For a stream that fell behind:
        // {"event":"behind","missed":N} and then the whole document.
        std::vector<Frame> Take();

    private:
        friend class EventHub;
        Stream(const EventHub& hub, std::function<void()> wake) : hub_(hub), wake_(std::move(wake)) {}
        // Whether the stream wants waking: the first event since its last
        // take, so that a burst costs one wake.
        bool Add(const Frame& frame);

        const EventHub& hub_;
        std::mutex mutex_;
        std::deque<Frame> waiting_;
        std::size_t bytes_ = 0;
        std::uint64_t missed_ = 0;  // events dropped since it fell behind
        bool behind_ = false;
        std::function<void()> wake_;
    };

    explicit EventHub(std::size_t most_streams) : most_streams_(most_streams) {}

    // A new stream, its first take the whole document (once there is
    // one). wake is called, on the publisher's thread and with no lock
    // held, when events wait for it. None when most_streams are open.
    std::shared_ptr<Stream> Open(std::function<void()> wake);
    void Close(const std::shared_ptr<Stream>& stream);

    // One event, a JSON object on one line, to every open stream.
    void Publish(const std::string& event);

    // The node list's new document ({"nodes":[...]}, served as it is) and
    // the same as an event ({"event":"nodes",...}) for the streams that
    // start or fell behind from now on; the streams open get what changed
    // by Publish.
    void SetNodes(std::string document, const std::string& event);
    // The document last set; none before the first.
    std::shared_ptr<const std::string> Nodes() const;

    std::size_t OpenStreams() const;

private:
    Frame NodesFrame() const;

    const std::size_t most_streams_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::shared_ptr<const std::string> document_;
    Frame document_frame_;
};

// One event framed as Server-Sent Events frame it: a data line for each of
// its lines, then a blank line.
std::string EventFrame(const std::string& event);

}  // namespace quill::web
