/*
 * Assembles the application state from the data root, the database, the settings and the two
 * services, and stops at the first step that returns an error. init_app_state wraps
 * build_app_state with what belongs to a real run: the instance lock is taken first and the merge
 * run is started last. Both services are built from the same pool and settings that also go into
 * the returned state.
 */
#include "app/startup.h"

#include <memory>
#include <utility>

#include "application/merge/tasks.h"
#include "application/recovery/recovery.h"
#include "base/directories.h"
#include "base/expected.h"
#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "infrastructure/db/query_indexes.h"
#include "infrastructure/ffmpeg/encoders.h"
#include "infrastructure/ffmpeg/media_tool.h"
#include "infrastructure/ffmpeg/sidecar.h"
#include "platform/data_root.h"
#include "platform/process.h"
#include "state/settings_file.h"

namespace lumetra::app {
namespace {

constexpr const char* DATA_ROOT_FOLDERS[] = {"data", "config", "logs", "temp", "videos"};

std::unexpected<StartupError> fail(std::string message) {
  return std::unexpected(StartupError{std::move(message)});
}

}  // namespace

StartupResult init_app_state(
    const std::expected<std::filesystem::path, std::string>& resource_dir) {
  if (!resource_dir) return fail(resource_dir.error());
  std::filesystem::path data_root = platform::data_root_dir();

  auto lock = state::InstanceLock::acquire(data_root);
  if (!lock) {
    // Built by hand rather than through fail, which would leave already_running false and hide
    // from the caller that another run holds the data root.
    return std::unexpected(StartupError{lock.error().message, lock.error().already_running});
  }

  std::filesystem::path ffmpeg_path = ffmpeg::resolve_sidecar(*resource_dir, "ffmpeg");
  std::filesystem::path ffprobe_path = ffmpeg::resolve_sidecar(*resource_dir, "ffprobe");
  LUMETRA_TRY(state::AppState state,
              build_app_state(std::move(ffmpeg_path), std::move(ffprobe_path), data_root));
  // The local variable holds the lock all through the build; only a finished state takes it over.
  state.instance_lock = std::move(*lock);
  // Merge jobs that recovery left pending are taken up without any command;
  // the run is not waited for.
  (void)application::startup_merge_task(state.processing);
  return state;
}

StartupResult build_app_state(std::filesystem::path ffmpeg_path, std::filesystem::path ffprobe_path,
                              const std::filesystem::path& data_root) {
  // The stop of a recorder that has already died writes into a closed pipe:
  // that must be an error of the stop, not the end of the program.
  platform::ignore_sigpipe();

  for (const char* folder : DATA_ROOT_FOLDERS) {
    if (auto created = base::create_private_directories(data_root / folder); !created) {
      return fail(created.error().message);
    }
  }

  auto pool = db::open_database(data_root);
  if (!pool) return fail(pool.error().message);
  if (auto migrated = db::migrate_database(*pool); !migrated) {
    return fail(migrated.error().message);
  }
  // Follows the migrations, because an index can only be created on tables and columns that
  // already exist.
  if (auto indexed = db::ensure_query_indexes(*pool); !indexed) {
    return fail(indexed.error().message);
  }

  auto settings = state::load_or_create_settings(data_root);
  if (!settings) return fail(settings.error().message);

  state::RecordingService recording(
      *pool, *settings, std::make_shared<ffmpeg::MediaTool>(ffprobe_path, ffmpeg::PROBE_TIMEOUT));
  recording.ffmpeg_path = ffmpeg_path;
  recording.ffprobe_path = ffprobe_path;
  // Detected anew at each start, so the list matches the ffmpeg path this run was given.
  recording.available_encoders = ffmpeg::detect_video_encoders(ffmpeg_path);
  recording.launcher = std::make_shared<ffmpeg::FfmpegRecorderLauncher>(
      ffmpeg_path, std::make_shared<ffmpeg::MediaTool>(ffprobe_path, ffmpeg::PROBE_TIMEOUT));

  // The two tools have separate time limits: MERGE_TIMEOUT for ffmpeg, PROBE_TIMEOUT for ffprobe.
  state::ProcessingService processing(
      *pool, *settings, std::make_shared<ffmpeg::MediaTool>(ffmpeg_path, ffmpeg::MERGE_TIMEOUT),
      std::make_shared<ffmpeg::MediaTool>(ffprobe_path, ffmpeg::PROBE_TIMEOUT));
  processing.ffmpeg_path = ffmpeg_path;

  // Recovery works on the migrated database and needs the processing service, so it comes after
  // both, and before the service is moved into the state below.
  if (auto recovered = application::recover_at_startup(*pool, processing, *settings); !recovered) {
    return fail(recovered.error().message);
  }

  // The instance lock stays empty here: init_app_state fills it in afterwards, and a state built
  // by calling this function directly holds none.
  return state::AppState{
      .data_root = data_root,
      .settings = *settings,
      .recording = std::move(recording),
      .processing = std::move(processing),
      .pool = *pool,
      .login_attempts = std::make_shared<state::LoginAttempts>(),
      .signed_in_employee = std::make_shared<state::SignedInEmployeeSlot>(),
      .instance_lock = {},
  };
}

}  // namespace lumetra::app
