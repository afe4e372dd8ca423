/*
 * Serves lock callers by ticket number and keeps two independent session maps under one mutex:
 * recorders still running, and how stopped ones ended. Callers move a session between the two:
 * take records no outcome, and keep_stopped leaves the running entries alone. An outcome stays
 * until forget_stopped removes it or a later keep_stopped replaces it.
 */
#include "state/recording_registry.h"

namespace lumetra::state {

void FifoMutex::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(lock, [&] { return serving_ == ticket; });
}

bool FifoMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (serving_ != next_ticket_) return false;
  ++next_ticket_;
  return true;
}

void FifoMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  // Wakes all waiters, since only the one holding the next ticket may go on; a single wake-up
  // could reach another, which would sleep again and leave the lock idle.
  turn_changed_.notify_all();
}

std::size_t FifoMutex::queued() {
  std::lock_guard lock(mutex_);
  // The holder's own ticket is counted here: with serving_ 3 and next_ticket_ 6, tickets 3, 4 and
  // 5 are out, so 2 callers wait.
  const std::uint64_t waiting = next_ticket_ - serving_;
  return waiting == 0 ? 0 : static_cast<std::size_t>(waiting - 1);
}

std::shared_ptr<FifoMutex> WorkstationLocks::lock_for(const std::string& workstation_code) {
  std::lock_guard lock(mutex_);
  auto& slot = locks_[workstation_code];
  if (!slot) slot = std::make_shared<FifoMutex>();
  return slot;
}

void ActiveRecordings::insert(const std::string& session_id,
                              std::vector<ActiveRecorder> recorders) {
  std::lock_guard lock(mutex_);
  entries_[session_id] = std::move(recorders);
}

std::optional<std::vector<ActiveRecorder>> ActiveRecordings::take(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(session_id);
  if (found == entries_.end()) return std::nullopt;
  // Moved out and erased under one lock, so of two stops for the same entry just one gets the
  // recorders.
  std::vector<ActiveRecorder> recorders = std::move(found->second);
  entries_.erase(found);
  return recorders;
}

bool ActiveRecordings::contains(std::string_view session_id) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(session_id);
}

void ActiveRecordings::keep_stopped(const std::string& session_id, StoppedRecorders stopped) {
  std::lock_guard lock(mutex_);
  stopped_[session_id] = stopped;
}

std::optional<StoppedRecorders> ActiveRecordings::stopped(std::string_view session_id) const {
  std::lock_guard lock(mutex_);
  auto found = stopped_.find(session_id);
  if (found == stopped_.end()) return std::nullopt;
  return found->second;
}

void ActiveRecordings::forget_stopped(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  if (auto found = stopped_.find(session_id); found != stopped_.end()) stopped_.erase(found);
}

}  // namespace lumetra::state
