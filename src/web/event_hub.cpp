#include "web/event_hub.h"

#include <algorithm>

namespace quill::web {

std::vector<std::string> EventHub::Stream::Take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> events(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    return events;
}

bool EventHub::Stream::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::shared_ptr<EventHub::Stream> EventHub::Open(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (streams_.size() >= most_streams_) return nullptr;
    std::shared_ptr<Stream> stream(new Stream(std::move(wake)));
    streams_.push_back(stream);
    return stream;
}

void EventHub::Close(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void EventHub::Publish(const std::string& event) {
    std::vector<std::shared_ptr<Stream>> to_wake;
    {
        std::lock_guard lock(mutex_);
        for (const std::shared_ptr<Stream>& stream : streams_) {
            std::lock_guard stream_lock(stream->mutex_);
            if (stream->dropped_) continue;
            if (stream->waiting_.size() >= Backlog) {
                stream->dropped_ = true;
                stream->waiting_.clear();
            } else {
                stream->waiting_.push_back(event);
            }
            to_wake.push_back(stream);
        }
    }
    for (const std::shared_ptr<Stream>& stream : to_wake) stream->wake_();
}

std::size_t EventHub::OpenStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

}  // namespace quill::web
