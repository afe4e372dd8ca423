#include "base/event_sink.h"

#include <mutex>

namespace lumetra::base {

struct EventHandle::Channel {
  mutable std::mutex mutex;
  // Null once closed. Held under the mutex for the whole forward, so close()
  // cannot return while an emit is still inside the target.
  EventEmitter* target = nullptr;
};

EventHandle::EventHandle(EventEmitter& target) : channel_(std::make_shared<Channel>()) {
  channel_->target = &target;
}

std::expected<void, std::string> EventHandle::emit(std::string_view event,
                                                   std::string_view payload_json) {
  std::lock_guard lock(channel_->mutex);
  if (channel_->target == nullptr) return {};
  return channel_->target->emit(event, payload_json);
}

void EventHandle::close() {
  std::lock_guard lock(channel_->mutex);
  channel_->target = nullptr;
}

bool EventHandle::is_open() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->target != nullptr;
}

}  // namespace lumetra::base
