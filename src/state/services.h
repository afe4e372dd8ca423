#pragma once
// The two service values that the recording commands and the merge runs work
// with. Both are built once at start-up from the one database pool, a copy of
// the settings snapshot and the resolved media tools; neither is rebuilt while
// the process runs.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "infrastructure/capture/capture_backend.h"
#include "infrastructure/db/pool.h"
#include "infrastructure/ffmpeg/media_tool.h"
#include "infrastructure/ffmpeg/recorder.h"
#include "state/recording_registry.h"
#include "state/settings_model.h"

namespace lumetra::state {

// The system clock as the services hold a clock (shared, so that a test's
// own clock lives as long as the copies of a service); owns nothing.
inline std::shared_ptr<const base::Clock> system_clock_handle() {
  return {std::shared_ptr<const base::Clock>(), &base::system_clock()};
}

// Free bytes of the volume that holds a folder; a seam so that the start flow's
// low-space refusal can be tested.
class FreeSpaceProbe {
 public:
  virtual ~FreeSpaceProbe() = default;
  virtual std::expected<std::uint64_t, std::string> free_bytes(
      const std::filesystem::path& folder) const = 0;
};

// The probe of the running program: query_free_disk_space. Stateless.
class SystemFreeSpaceProbe final : public FreeSpaceProbe {
 public:
  std::expected<std::uint64_t, std::string> free_bytes(
      const std::filesystem::path& folder) const override;
};

// Which sessions in Starting, Recording or Stopping the running process is
// itself starting, recording or stopping. On-demand recovery asks before it
// marks such a session Interrupted, so that a recording in progress is never
// cut off from its row.
class LiveSessions {
 public:
  virtual ~LiveSessions() = default;
  // Runs `mark` unless this process is starting, recording or stopping the
  // session, and keeps starts and stops of `workstation_code` from changing
  // any session of that workstation until `mark` returns. Returns false,
  // without running `mark`, for a live session.
  virtual bool unless_live(std::string_view session_id, std::string_view workstation_code,
                           const std::function<void()>& mark) const = 0;
};

// The state of the recording commands: built once at start-up, then only read;
// the registry of running recorders and the workstation locks change behind
// their own mutexes.
class RecordingService final : public LiveSessions {
 public:
  RecordingService(db::Pool pool, AppSettings settings,
                   std::shared_ptr<const ffmpeg::SourceProber> prober);

  AppSettings settings;
  db::Pool pool;
  std::shared_ptr<const FreeSpaceProbe> free_space;
  std::shared_ptr<const ffmpeg::SourceProber> prober;
  // Set by start-up right after construction, never again.
  std::vector<std::string> available_encoders;
  std::optional<std::filesystem::path> ffmpeg_path;
  std::optional<std::filesystem::path> ffprobe_path;
  // The local cameras (V4L2, or the test cameras); shared by every command.
  std::shared_ptr<const capture::CaptureBackend> capture;
  // Starts the cameras' FFmpeg (set by start-up from the resolved ffmpeg).
  std::shared_ptr<const ffmpeg::RecorderLauncher> launcher;
  std::shared_ptr<ActiveRecordings> active_recordings = std::make_shared<ActiveRecordings>();
  std::shared_ptr<WorkstationLocks> workstation_locks = std::make_shared<WorkstationLocks>();
  // The times written at a start and a stop; tests set their own.
  std::shared_ptr<const base::Clock> clock = system_clock_handle();

  // Tries the workstation's start/stop lock without waiting (busy: a start or
  // stop is under way there, live), then, holding it, looks the session up in
  // the registry of running recorders (present: live); otherwise runs `mark`
  // before releasing the lock.
  bool unless_live(std::string_view session_id, std::string_view workstation_code,
                   const std::function<void()>& mark) const override;
};

// One permit: a merge run holds it for its whole run, so merges never run side
// by side; on-demand recovery holds it while it touches merge jobs and their
// ".processing" files. Handed out in the order it was asked for, so that a run
// queued behind a long merge is never overtaken again and again. Lockable:
// use it with std::lock_guard.
class ProcessingLock {
 public:
  void lock();
  bool try_lock();
  void unlock();
  // Holder and waiters together (diagnostics and tests).
  std::uint64_t queued() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// The state of every merge run. A copy is a clone: it has its own settings copy
// and shares the pool, the tools and the processing lock with the original.
struct ProcessingService {
  ProcessingService(db::Pool pool, AppSettings settings,
                    std::shared_ptr<const ffmpeg::VideoMerger> merger,
                    std::shared_ptr<const ffmpeg::MediaProber> prober);

  AppSettings settings;
  db::Pool pool;
  std::shared_ptr<const ffmpeg::VideoMerger> merger;  // ffmpeg, 3600 s per merge
  std::shared_ptr<const ffmpeg::MediaProber> prober;
  std::shared_ptr<ProcessingLock> processing_lock;
  // FFmpeg for joining the parts a reconnected camera left unjoined before a
  // merge (set by start-up); empty: no join is tried.
  std::filesystem::path ffmpeg_path;
  // The times written by merge runs and recovery; tests set their own.
  std::shared_ptr<const base::Clock> clock = system_clock_handle();
};

}  // namespace lumetra::state
