/*
 * Compares settings documents, counts the sessions that still depend on the storage roots, and
 * masks camera passwords. Both comparisons go through same_root, which splits each path into
 * components first, so a different spelling of the separators is not taken for a change.
 * storage_roots_change_blocked receives its two counts as arguments and does not touch the
 * database; the count functions produce such numbers with one query each.
 */
#include "application/settings/changes.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/core_utils.h"
#include "base/url_mask.h"

namespace lumetra::application {
namespace fs = std::filesystem;

namespace {

// A root as written by people: "C:\videos\", "C:/videos" and "C:\\videos" are
// one folder. Whether it starts at a root separator is kept apart.
struct RootComponents {
  // Keeps "/videos" and "videos" apart, since both yield the single part "videos".
  bool starts_at_root = false;
  std::vector<std::string> parts;
  friend bool operator==(const RootComponents&, const RootComponents&) = default;
};

// Splits at both separators on every platform: "/srv//video/" gives starts_at_root true and the
// parts "srv" and "video". Letter case is kept, so "Video" and "video" differ.
RootComponents root_components(const fs::path& root) {
  const std::string& text = root.native();
  RootComponents result;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' || c == '\\') {
      if (i == 0) result.starts_at_root = true;
      // The empty check swallows doubled, leading and trailing separators; the exchange also
      // clears the buffer for the next component.
      if (!current.empty()) result.parts.push_back(std::exchange(current, {}));
    } else {
      current += c;
    }
  }
  // The last component has no separator after it unless the text ends in one.
  if (!current.empty()) result.parts.push_back(std::move(current));
  return result;
}

bool same_root(const fs::path& first, const fs::path& second) {
  return root_components(first) == root_components(second);
}

std::unexpected<std::string> failure(std::string_view key) {
  return std::unexpected(std::string(base::user_message_for_code(key)));
}

// The key "storage" has no branch of its own in user_message_for_code and gets its closing default
// text.
std::expected<std::int64_t, std::string> count(const db::Pool& pool, std::string_view sql) {
  auto counted = pool.query_int64(sql);
  if (!counted) return failure("storage");
  return *counted;
}

}  // namespace

bool settings_differ(const state::AppSettings& saved, const state::AppSettings& running) {
  // The model's own equality covers every field; only the roots compare as paths.
  if (saved.workstations != running.workstations || saved.processing != running.processing) {
    return true;
  }
  // Storage is compared field by field because its own equality would compare the roots as
  // written. A field added to StorageSettings must be added here too, or its changes go unnoticed.
  const state::StorageSettings& file = saved.storage;
  const state::StorageSettings& snapshot = running.storage;
  return !same_root(file.temp_root, snapshot.temp_root) ||
         !same_root(file.video_root, snapshot.video_root) ||
         file.min_free_space_gb != snapshot.min_free_space_gb ||
         file.retention_days != snapshot.retention_days;
}

bool storage_roots_change_blocked(const state::AppSettings& current, const state::AppSettings& next,
                                  std::int64_t local_videos, std::int64_t pending_sources) {
  // With no local videos the video root may move, and the decision falls through to the temporary
  // root.
  if (!same_root(current.storage.video_root, next.storage.video_root) && local_videos > 0) {
    return true;
  }
  return !same_root(current.storage.temp_root, next.storage.temp_root) && pending_sources > 0;
}

std::expected<std::int64_t, std::string> count_local_final_videos(const db::Pool& pool) {
  return count(pool,
               "SELECT count(*) FROM packing_sessions WHERE storage_status = 'Local' AND "
               "final_video_path IS NOT NULL");
}

// Counts rows, so a session with files from both cameras counts once.
std::expected<std::int64_t, std::string> count_pending_camera_sources(const db::Pool& pool) {
  return count(pool,
               "SELECT count(*) FROM packing_sessions WHERE status IN ('Processing', "
               "'ProcessingFailed', 'Interrupted') AND (camera1_source_path IS NOT NULL OR "
               "camera2_source_path IS NOT NULL)");
}

// The parameter is taken by value, so masking changes this copy and not the caller's settings.
state::AppSettings mask_camera_passwords(state::AppSettings settings) {
  for (state::Workstation& workstation : settings.workstations) {
    // The list holds pointers so that the loop edits the workstation's own cameras.
    for (state::CameraSettings* camera : {&workstation.camera1, &workstation.camera2}) {
      // get_if gives null for any other kind of source, which then stays as it is.
      if (auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&camera->source.value)) {
        rtsp->url = base::mask_url_password(rtsp->url);
      }
    }
  }
  return settings;
}

}  // namespace lumetra::application
