#pragma once
// The rules a settings document must meet before it is saved, and the two
// lookups that the recording side shares with them.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "state/settings_error.h"
#include "state/settings_model.h"

namespace lumetra::state {

inline constexpr std::string_view INVALID_SETTINGS = "invalid settings";
inline constexpr std::string_view DUPLICATE_CAMERA_SOURCES =
    "different camera devices are required";
inline constexpr std::string_view INVALID_WORKSTATION_CODE = "invalid workstation code";
inline constexpr std::string_view DUPLICATE_WORKSTATION_CODE = "duplicate workstation code";
inline constexpr std::string_view INVALID_CAMERA_SETTINGS = "invalid camera settings";
inline constexpr std::string_view WRITE_TEST_PREFIX = ".lumetra-write-test-";

// Unicode white space trimmed from both ends, ASCII letters a-z upper-cased.
std::string normalize_workstation_code(std::string_view code);

// The source text (device name or URL), white space trimmed, ASCII letters
// lower-cased. USB and RTSP sources share one key space.
std::string camera_source_key(const CameraSource& source);

// Checks, in a fixed order, the global limits, distinct camera sources, each
// workstation's code and enabled cameras, and finally that a file can be
// created and deleted in the temporary root and then the video root (creating
// the roots, private, when missing). The first failing rule ends the call.
std::expected<void, SettingsError> validate_settings(const AppSettings& settings);

// True when no two enabled cameras, over all workstations, share a source key.
bool check_distinct_camera_sources(const AppSettings& settings);

// The first workstation whose normalised code equals the normalised `code`.
std::optional<Workstation> find_workstation(const AppSettings& settings, std::string_view code);

}  // namespace lumetra::state
