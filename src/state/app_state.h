#pragma once
// The one state that every command receives. Built once by the start-up and
// then shared read-only; what changes at run time sits behind the locks of the
// sign-in slots, the recording service and the processing lock, or in the
// database.

#include <filesystem>
#include <memory>

#include "infrastructure/db/pool.h"
#include "state/instance_lock.h"
#include "state/services.h"
#include "state/session_slots.h"
#include "state/settings_model.h"

namespace lumetra::state {

struct AppState {
  std::filesystem::path data_root;
  AppSettings settings;  // the snapshot read at start-up; never replaced
  RecordingService recording;
  ProcessingService processing;
  db::Pool pool;
  std::shared_ptr<LoginAttempts> login_attempts;
  std::shared_ptr<SignedInEmployeeSlot> signed_in_employee;
  // Held until the process ends, so that no second program runs on this data
  // root; restart_app hands it to the next program (see instance_lock.h).
  InstanceLock instance_lock;
};

}  // namespace lumetra::state
