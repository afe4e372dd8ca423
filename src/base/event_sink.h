#pragma once
// Events from work that may outlive the object it reports to. A detached task
// (a merge after a stop) keeps an EventHandle, never a reference: once the
// owner has closed the handle, what the task still sends is dropped instead
// of reaching an object that is gone.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/core_utils.h"

namespace lumetra::base {

// A copyable handle to one emitter; every copy shares one open/closed state.
// emit() forwards while the handle is open and, once it is closed, returns
// success without touching the emitter. close() waits for an emit in progress
// on any copy, so no emit reaches the emitter after close() returns. Any
// thread; an emitter must not close its own handle from inside its emit().
class EventHandle final : public EventEmitter {
 public:
  explicit EventHandle(EventEmitter& target);

  std::expected<void, std::string> emit(std::string_view event,
                                        std::string_view payload_json) override;
  void close();
  bool is_open() const;

 private:
  struct Channel;
  std::shared_ptr<Channel> channel_;
};

// An emitter that hands out handles to itself. Its owner calls close_handle()
// before the object goes (a final class may do it in its own destructor); the
// destructor here closes too, but by then the derived part is already gone.
class EventSink : public EventEmitter {
 public:
  EventSink() : handle_(*this) {}
  ~EventSink() override { handle_.close(); }
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  EventHandle handle() const { return handle_; }
  void close_handle() { handle_.close(); }

 private:
  EventHandle handle_;
};

}  // namespace lumetra::base
