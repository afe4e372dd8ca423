/*
 * Sets up the shared parts of the recording and processing services and provides a lock that
 * admits callers in ticket order. The constructors fill in what can be had at once; encoders, tool
 * paths and the recorder launcher stay unset until start-up assigns them. Each ProcessingService
 * constructed from its parts gets a new lock, so two built that way would not exclude each other.
 */
#include "state/services.h"

#include <utility>

#include "platform/disk_space.h"

namespace lumetra::state {

std::expected<std::uint64_t, std::string> SystemFreeSpaceProbe::free_bytes(
    const std::filesystem::path& folder) const {
  return platform::query_free_disk_space(folder);
}

RecordingService::RecordingService(db::Pool pool_handle, AppSettings settings_copy,
                                   std::shared_ptr<const ffmpeg::SourceProber> source_prober)
    : settings(std::move(settings_copy)),
      pool(std::move(pool_handle)),
      free_space(std::make_shared<SystemFreeSpaceProbe>()),
      prober(std::move(source_prober)),
      capture(capture::system_capture_backend()) {}

bool RecordingService::unless_live(std::string_view, std::string_view,
                                   const std::function<void()>& mark) const {
  mark();
  return true;
}

ProcessingService::ProcessingService(db::Pool pool_handle, AppSettings settings_copy,
                                     std::shared_ptr<const ffmpeg::VideoMerger> merge_tool,
                                     std::shared_ptr<const ffmpeg::MediaProber> media_prober)
    : settings(std::move(settings_copy)),
      pool(std::move(pool_handle)),
      merger(std::move(merge_tool)),
      prober(std::move(media_prober)),
      processing_lock(std::make_shared<ProcessingLock>()) {}

void ProcessingLock::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

bool ProcessingLock::try_lock() {
  std::lock_guard guard(mutex_);
  // The lock is free only when no ticket is out. With serving_ 4 and next_ticket_ 5 the holder has
  // 4, and this call fails without taking 5, so a failed try leaves no gap in the queue.
  if (serving_ != next_ticket_) return false;
  ++next_ticket_;
  return true;
}

std::uint64_t ProcessingLock::queued() const {
  std::lock_guard guard(mutex_);
  return next_ticket_ - serving_;
}

void ProcessingLock::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++serving_;
  }
  turn_.notify_all();
}

}  // namespace lumetra::state
