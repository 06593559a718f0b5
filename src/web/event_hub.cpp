/*
 * Fans each published event out to the open streams, which queue shared frames of their own.
 * Publish builds the frame once, adds it under the hub's lock and calls the wake functions after
 * letting go; the woken side then collects with Take. A queue that overflows is dropped whole, and
 * the next Take gives a notice and the latest document frame instead. A stream refers back to its
 * hub, so the hub must outlive the streams in use.
 */
#include "web/event_hub.h"

#include <algorithm>

namespace quill::web {

std::vector<EventHub::Frame> EventHub::Stream::Take() {
    std::vector<Frame> frames;
    std::uint64_t missed = 0;
    {
        std::lock_guard lock(mutex_);
        frames.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
        waiting_.clear();
        bytes_ = 0;
        // Add keeps nothing waiting while a stream is behind, so past this line frames is empty
        // and the notice comes first.
        if (!behind_) return frames;
        missed = missed_;
        behind_ = false;
        missed_ = 0;
    }
    // The hub's lock is taken before a stream's, never after: the document
    // is had once this stream's is let go.
    frames.push_back(std::make_shared<const std::string>(
        EventFrame("{\"event\":\"behind\",\"missed\":" + std::to_string(missed) + "}")));
    if (Frame whole = hub_.NodesFrame()) frames.push_back(std::move(whole));
    return frames;
}

bool EventHub::Stream::Add(const Frame& frame) {
    std::lock_guard lock(mutex_);
    const bool idle = waiting_.empty() && !behind_;
    // One frame however long: it is shared, not copied.
    const bool room = waiting_.empty() || (waiting_.size() < Backlog && bytes_ + frame->size() <= BacklogBytes);
    // With 256 frames waiting the next finds no room, while an empty queue takes even a frame
    // larger than BacklogBytes.
    if (!behind_ && room) {
        waiting_.push_back(frame);
        bytes_ += frame->size();
        return idle;
    }
    // The dropped frames count as missed, and so does the one that found no room: 256 waiting and
    // one more make 257.
    if (!behind_) {
        behind_ = true;
        missed_ = waiting_.size();
        waiting_.clear();
        bytes_ = 0;
    }
    ++missed_;
    return idle;
}

std::shared_ptr<EventHub::Stream> EventHub::Open(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (streams_.size() >= most_streams_) return nullptr;
    std::shared_ptr<Stream> stream(new Stream(*this, std::move(wake)));
    // No stream lock is needed, as no other thread can see the stream yet. Its wake is not called
    // for this frame, so the opener makes the first Take unasked.
    if (document_frame_) {
        stream->waiting_.push_back(document_frame_);
        stream->bytes_ = document_frame_->size();
    }
    streams_.push_back(stream);
    return stream;
}

// A Publish already past its lock still holds the stream, so wake may yet be called after this
// returns.
void EventHub::Close(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void EventHub::Publish(const std::string& event) {
    const Frame frame = std::make_shared<const std::string>(EventFrame(event));
    if (frame->empty()) return;
    std::vector<std::shared_ptr<Stream>> to_wake;
    {
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<Stream>& stream : streams_)
            if (stream->Add(frame)) to_wake.push_back(stream);
    }
    for (const std::shared_ptr<Stream>& stream : to_wake) stream->wake_();
}

// Both are built before the lock and replaced together under it, so document and event stay a
// pair.
void EventHub::SetNodes(std::string document, const std::string& event) {
    auto shared = std::make_shared<const std::string>(std::move(document));
    auto frame = std::make_shared<const std::string>(EventFrame(event));
    std::lock_guard lock(mutex_);
    document_ = std::move(shared);
    document_frame_ = std::move(frame);
}

std::shared_ptr<const std::string> EventHub::Nodes() const {
    std::lock_guard lock(mutex_);
    return document_;
}

EventHub::Frame EventHub::NodesFrame() const {
    std::lock_guard lock(mutex_);
    return document_frame_;
}

std::size_t EventHub::OpenStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

std::string EventFrame(const std::string& event) {
    std::string frame;
    std::size_t start = 0;
    // Empty lines are left out: "a", a blank line and "b" give two data lines, and an event of
    // line ends alone gives an empty frame, which Publish drops.
    while (start <= event.size()) {
        std::size_t end = event.find('\n', start);
        if (end == std::string::npos) end = event.size();
        if (end > start) frame.append("data: ").append(event, start, end - start).append("\n");
        start = end + 1;
    }
    return frame.empty() ? frame : frame + "\n";
}

}  // namespace quill::web
