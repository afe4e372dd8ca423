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
  bool starts_at_root = false;
  std::vector<std::string> parts;
  friend bool operator==(const RootComponents&, const RootComponents&) = default;
};

RootComponents root_components(const fs::path& root) {
  const std::string& text = root.native();
  RootComponents result;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' || c == '\\') {
      if (i == 0) result.starts_at_root = true;
      if (!current.empty()) result.parts.push_back(std::exchange(current, {}));
    } else {
      current += c;
    }
  }
  if (!current.empty()) result.parts.push_back(std::move(current));
  return result;
}

bool same_root(const fs::path& a, const fs::path& b) {
  return root_components(a) == root_components(b);
}

std::unexpected<std::string> failure(std::string_view key) {
  return std::unexpected(std::string(base::user_message_for_code(key)));
}

std::expected<std::int64_t, std::string> count(const db::Pool& pool, std::string_view sql) {
  auto counted = pool.query_int64(sql);
  if (!counted) return failure("storage");
  return *counted;
}

}  // namespace

bool settings_differ(const state::AppSettings& a, const state::AppSettings& b) {
  // The model's own equality covers every field; only the roots compare as paths.
  if (a.workstations != b.workstations || a.processing != b.processing) return true;
  const state::StorageSettings& x = a.storage;
  const state::StorageSettings& y = b.storage;
  return !same_root(x.temp_root, y.temp_root) || !same_root(x.video_root, y.video_root) ||
         x.min_free_space_gb != y.min_free_space_gb || x.retention_days != y.retention_days;
}

bool storage_roots_change_blocked(const state::AppSettings& current, const state::AppSettings& next,
                                  std::int64_t local_videos, std::int64_t pending_sources) {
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

std::expected<std::int64_t, std::string> count_pending_camera_sources(const db::Pool& pool) {
  return count(pool,
               "SELECT count(*) FROM packing_sessions WHERE status IN ('Processing', "
               "'ProcessingFailed', 'Interrupted') AND (camera1_source_path IS NOT NULL OR "
               "camera2_source_path IS NOT NULL)");
}

state::AppSettings mask_camera_passwords(state::AppSettings settings) {
  for (state::Workstation& workstation : settings.workstations) {
    for (state::CameraSettings* camera : {&workstation.camera1, &workstation.camera2}) {
      if (auto* rtsp = std::get_if<state::CameraSource::Rtsp>(&camera->source.value)) {
        rtsp->url = base::mask_url_password(rtsp->url);
      }
    }
  }
  return settings;
}

std::expected<RuntimeReader, std::string> runtime_settings_reader(const state::AppState& state) {
  std::optional<std::string> code = state.signed_in_employee->current();
  if (!code) return failure("unauthorized");
  struct Employee {
    std::int64_t is_active = 0;
    std::string role;
  };
  auto employee =
      state.pool.query_optional("SELECT is_active, role FROM employees WHERE employee_code = ?",
                                {*code}, [](const db::Row& row) -> db::Result<Employee> {
                                  LUMETRA_TRY(std::int64_t is_active, row.int64(0));
                                  LUMETRA_TRY(std::string role, row.text(1));
                                  return Employee{is_active, std::move(role)};
                                });
  if (!employee) return failure("storage");
  if (!*employee || (*employee)->is_active != 1) return failure("unauthorized");
  return (*employee)->role == "admin" ? RuntimeReader::Administrator : RuntimeReader::Employee;
}

}  // namespace lumetra::application
