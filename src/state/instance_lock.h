#pragma once
// One running program per data root. Two programs on the same data root would
// each run the start-up recovery against the other's live recordings and merges
// (marking them Interrupted, requeueing and completing its jobs), so the
// start-up takes an exclusive flock(2) on `lumetra.lock` in the data root before
// it touches anything else, and holds it until the process ends.
//
// Hand-over on restart: `restart_app` starts the program again while this
// process is still on its way out. A new program that tried to take the lock
// itself could find it still held and refuse to start. Instead, right before
// the shell replaces or spawns the new program it calls `hand_over_on_exec()`:
// the lock's descriptor is then inherited by the new program (a flock belongs
// to the open file description, so it stays held across the exec and after the
// old process ends), and the environment variable `LUMETRA_INSTANCE_LOCK_FD`
// names it. `InstanceLock::acquire` adopts that descriptor when it names the
// lock file of the same data root, and clears the variable so that no child of
// the new program inherits it. Every other descriptor of the lock is
// close-on-exec, so camera recorders and other child processes never hold it.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>

#include "base/unique_fd.h"

namespace lumetra::state {

inline constexpr const char* INSTANCE_LOCK_FILE_NAME = "lumetra.lock";
inline constexpr const char* INSTANCE_LOCK_FD_ENV = "LUMETRA_INSTANCE_LOCK_FD";

struct InstanceLockError {
  // True when another program holds the lock (as opposed to an I/O failure).
  bool already_running = false;
  std::string message;
};

// Move-only; the holder releases the lock when it goes (closing the descriptor).
// Sets close-on-exec again on a descriptor handed over by a restart. Call it
// first thing in the program, before any thread or child process exists: the
// web view starts its own processes while the core is still starting, and a
// child started before `acquire` adopts the descriptor would inherit the lock
// and keep the data root locked after this program has ended. Leaves the
// variable for `acquire`.
void keep_handed_over_lock_from_children();

class InstanceLock {
 public:
  InstanceLock() = default;  // holds nothing
  // Creates the data root when missing, then takes the lock without waiting.
  // Another program on the same data root: `already_running` with the message
  // "Lumetra is already running with the data folder <root>; close it first."
  static std::expected<InstanceLock, InstanceLockError> acquire(
      const std::filesystem::path& data_root);

  // Clears close-on-exec on the lock's descriptor and sets
  // LUMETRA_INSTANCE_LOCK_FD to its number. Call as the last step before the
  // restart's exec or spawn: a child started by another thread in between would
  // inherit the lock too. Error text: the system's error.
  std::expected<void, std::string> hand_over_on_exec() const;

  bool held() const { return fd_.valid(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  InstanceLock(base::UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}

  base::UniqueFd fd_;
  std::filesystem::path path_;
};

}  // namespace lumetra::state
