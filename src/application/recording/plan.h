#pragma once
// From a start request and the running settings to what FFmpeg is asked to
// do: the normalised codes, the cameras of the workstation with their files
// in the session folder, each camera's command line with its live preview,
// and the check with which the stop accepts a recorded file.
//
// Session folder <tempRoot>/<session id>/: cam1.mkv and cam1-preview.jpg
// written by camera 1's FFmpeg, ffmpeg-cam1.log its standard error; the same
// for cam2 when camera 2 is enabled; part files (cam1.part1.mkv, ...) of a
// network camera that reconnected.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/capture/capture_backend.h"
#include "state/services.h"
#include "state/settings_model.h"

namespace lumetra::application {

// Trimmed, ASCII letters upper-cased.
std::string normalize_code(std::string_view text);

enum class TrackingCodeRefusal { Empty, TooLong, InvalidCharacter };
inline constexpr std::size_t MAX_TRACKING_CODE_BYTES = 64;
// The tracking code of a recording: trimmed and ASCII upper-cased; at most
// 64 bytes of A-Z, 0-9, "-", "." and "_" (the order lookup has its own).
std::expected<std::string, TrackingCodeRefusal> normalize_recording_tracking_code(
    std::string_view text);

// True when no workstation has a code other than blank or "UNCONFIGURED".
bool workstations_unconfigured(const std::vector<state::Workstation>& workstations);

struct CameraOutput {
  std::string name;  // "cam1" or "cam2"
  state::CameraSettings camera;
  std::filesystem::path file;
};

// The enabled cameras of the workstation, camera 1 first, with their files.
std::vector<CameraOutput> camera_outputs(const state::Workstation& plan,
                                         const std::filesystem::path& session_folder);

// The camera file's path without its extension (the last "." of the whole
// text) followed by "-preview.jpg".
std::filesystem::path preview_image_path(const std::filesystem::path& camera_file);

// FFmpeg's arguments for one camera: overwrite without asking, the camera's
// input (a network camera with a 5 s socket time-out, so a stalled stream
// ends FFmpeg and answers "q"), the first video stream into the camera file
// as Matroska, and 8 preview images a second, 640 wide, into one JPEG that is
// replaced whole each time. Fails when a local camera cannot be opened.
std::expected<std::vector<std::string>, std::string> build_recording_args(
    const state::CameraSettings& camera, const std::filesystem::path& camera_file,
    const std::vector<std::string>& available_encoders, const capture::CaptureBackend& backend);

// The canonical path of a camera file inside <root>/<session id>, or
// "source path outside session root", the system's text when it cannot be
// read, or "source file missing or empty".
std::expected<std::filesystem::path, std::string> check_source_in_session_root(
    const std::filesystem::path& root, std::string_view session_id, std::string_view camera_file);

// The file check under the temporary root, then ffprobe.
std::expected<void, std::string> validate_recorded_source(const state::RecordingService& recording,
                                                          std::string_view session_id,
                                                          std::string_view camera_file);

}  // namespace lumetra::application
