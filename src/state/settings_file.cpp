/*
 * Loads, creates and saves the settings as JSON text on disk. Loading takes the bytes through
 * parsing, two layout conversions and the typed reader; saving goes through validation, folder
 * creation, serialising and an atomic replace. File trouble comes back as an Io error, text or
 * type trouble as Json, and a refused save carries the error of validate_settings. Loading does
 * not validate, so its result has passed the typed reader only.
 */
#include "state/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/directories.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "state/settings_json.h"
#include "state/settings_validation.h"

namespace lumetra::state {

namespace fs = std::filesystem;

namespace {

// The file holds RTSP addresses with their passwords.
constexpr mode_t SETTINGS_FILE_MODE = 0600;

// Every writer of settings.json goes through settings.json.tmp: one at a time.
std::mutex& settings_write_mutex() {
  static std::mutex mutex;
  return mutex;
}

SettingsError io(std::string message) {
  return {SettingsErrorKind::Io, std::move(message)};
}
SettingsError json(std::string message) {
  return {SettingsErrorKind::Json, std::move(message)};
}

// Writes the indented form of `settings` over settings.json in `folder` by way
// of the temporary file.
std::expected<void, SettingsError> write_settings(const fs::path& folder,
                                                  const AppSettings& settings) {
  // Serialised before the lock is taken, so settings that cannot be turned into text leave both
  // files untouched and hold up no other writer.
  auto text = settings_to_pretty_json(settings);
  if (!text) return std::unexpected(json(text.error().message));
  std::lock_guard lock(settings_write_mutex());
  auto written = platform::write_file_atomically(
      folder / SETTINGS_FILE_NAME, folder / SETTINGS_TEMP_FILE_NAME, *text, SETTINGS_FILE_MODE);
  if (!written) return std::unexpected(io(written.error().message));
  return {};
}

// The single-workstation layout: workstationCode, camera1 and camera2 at the top.
void convert_single_workstation_layout(nlohmann::json& root) {
  // A document that is no object, or already has workstations, passes through unchanged; judging a
  // wrong shape is left to the typed reader.
  if (!root.is_object() || root.contains("workstations")) return;
  nlohmann::json workstation = nlohmann::json::object();
  for (const auto& [from, to] :
       {std::pair{"workstationCode", "code"}, std::pair{"camera1", "camera1"},
        std::pair{"camera2", "camera2"}}) {
    auto member = root.find(from);
    if (member == root.end()) continue;
    workstation[to] = std::move(*member);
    root.erase(member);
  }
  // For example {"workstationCode": "A1", "camera1": c} becomes {"workstations": [{"code": "A1",
  // "camera1": c}]}; the absent camera2 stays absent, and other top-level keys such as storage
  // keep their place.
  root["workstations"] = nlohmann::json::array({std::move(workstation)});
}

// Cameras that held their device name directly instead of a source.
void convert_camera_device_names(nlohmann::json& root) {
  if (!root.is_object()) return;
  auto workstations = root.find("workstations");
  if (workstations == root.end() || !workstations->is_array()) return;
  for (nlohmann::json& workstation : *workstations) {
    if (!workstation.is_object()) continue;
    for (const char* slot : {"camera1", "camera2"}) {
      auto camera = workstation.find(slot);
      // A camera that has a source is already in the current form; converting it would overwrite
      // that source.
      if (camera == workstation.end() || !camera->is_object() || camera->contains("source")) {
        continue;
      }
      nlohmann::json device_name = "";
      if (auto name = camera->find("deviceName"); name != camera->end()) {
        // Moved with its type unchecked, which leaves that check to the typed reader.
        // {"deviceName": "X"} becomes {"source": {"kind": "usb", "deviceName": "X"}}.
        device_name = std::move(*name);
        camera->erase(name);
      }
      (*camera)["source"] = {{"kind", "usb"}, {"deviceName", std::move(device_name)}};
    }
  }
}

}  // namespace

fs::path settings_file_path(const fs::path& data_root) {
  return data_root / SETTINGS_FOLDER / SETTINGS_FILE_NAME;
}

std::expected<AppSettings, SettingsError> load_settings_file(const fs::path& data_root) {
  auto bytes = platform::read_whole_file(settings_file_path(data_root));
  if (!bytes) return std::unexpected(io(bytes.error().message));
  auto parsed = records::parse_json_text(*bytes);
  if (!parsed) return std::unexpected(json(parsed.error().message));
  nlohmann::json root = std::move(*parsed);
  // This conversion must come first: it builds the workstations array that the next one walks, and
  // a single-workstation document may need both.
  convert_single_workstation_layout(root);
  convert_camera_device_names(root);
  auto settings = settings_from_json(root);
  if (!settings) return std::unexpected(json(settings.error().message));
  return std::move(*settings);
}

std::expected<AppSettings, SettingsError> load_or_create_settings(const fs::path& data_root) {
  const fs::path path = settings_file_path(data_root);
  struct stat info {};
  // Defaults are written only when stat reports that nothing is there; another failure, such as a
  // denied folder, goes on to load_settings_file, which reports what it cannot read.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    AppSettings defaults = default_settings(data_root);
    // The folder `config` is the start-up's to create; a missing one is an error.
    if (auto written = write_settings(path.parent_path(), defaults); !written) {
      return std::unexpected(written.error());
    }
    return defaults;
  }
  return load_settings_file(data_root);
}

std::expected<void, SettingsError> save_settings_file(const fs::path& data_root,
                                                      const AppSettings& settings) {
  // Checked before the folder is made, so refused settings change nothing on disk.
  if (auto valid = validate_settings(settings); !valid) return std::unexpected(valid.error());
  const fs::path folder = data_root / SETTINGS_FOLDER;
  if (auto created = base::create_private_directories(folder); !created) {
    return std::unexpected(io(created.error().message));
  }
  return write_settings(folder, settings);
}

}  // namespace lumetra::state
