#pragma once
// What the recording flows share while the program runs: one start/stop lock
// per workstation, handed to waiters in the order they asked, and the
// registry of the recorders of every session being recorded.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/ffmpeg/recorder.h"

namespace lumetra::state {

// A mutex that serves its waiters first come, first served.
class FifoMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();
  // Waiters queued behind the holder.
  std::size_t queued();

 private:
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// One lock per normalised workstation code, made on first use, never removed.
class WorkstationLocks {
 public:
  std::shared_ptr<FifoMutex> lock_for(const std::string& workstation_code);

 private:
  std::mutex mutex_;  // held for one lookup or insertion only
  std::map<std::string, std::shared_ptr<FifoMutex>, std::less<>> locks_;
};

struct ActiveRecorder {
  std::string camera_name;  // "cam1" or "cam2"
  ffmpeg::RecorderHandlePtr handle;
};

// How the recorders of a session ended when a stop stopped them.
struct StoppedRecorders {
  bool all_stopped = false;  // every recorder stopped cleanly
  bool saw_camera1 = false;  // one of them was camera 1
};

// Session id -> its running recorders, in camera order. The start adds an
// entry, the stop takes it out. Recorders still registered when the program
// ends are released with it (their FFmpeg then gets SIGTERM).
//
// A stop that stopped the recorders but could not record it in the database
// (a full disk) keeps how they ended here, so that the stop can be repeated
// once the database writes again.
class ActiveRecordings {
 public:
  void insert(const std::string& session_id, std::vector<ActiveRecorder> recorders);
  std::optional<std::vector<ActiveRecorder>> take(std::string_view session_id);
  bool contains(std::string_view session_id) const;

  void keep_stopped(const std::string& session_id, StoppedRecorders stopped);
  std::optional<StoppedRecorders> stopped(std::string_view session_id) const;
  void forget_stopped(std::string_view session_id);

 private:
  mutable std::mutex mutex_;  // held for one lookup, insertion or removal only
  std::map<std::string, std::vector<ActiveRecorder>, std::less<>> entries_;
  std::map<std::string, StoppedRecorders, std::less<>> stopped_;
};

}  // namespace lumetra::state
