#pragma once
// The JSON form of the settings model: the one reading rule (object or array
// form, defaults of the optional members, the tagged camera source) and the
// compact and indented writers.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "records/command_args.h"
#include "records/json_read.h"
#include "records/json_write.h"
#include "state/settings_model.h"

namespace lumetra::state {

// Reads the whole settings document (after any legacy conversion of the file).
records::ReadResult<AppSettings> settings_from_json(const nlohmann::json& value);

// Reads a camera source: an object tagged by "kind", or an array whose first element is the tag.
records::ReadResult<CameraSource> camera_source_from_json(const nlohmann::json& value);

// The argument `source` of test_camera_source, or the call's refusal text.
records::ArgResult<CameraSource> extract_camera_source_arg(const records::CommandArgs& args);

// The argument `settings` of `command` (save_settings, validate_storage_roots), read as it comes.
records::ArgResult<AppSettings> read_settings_argument(std::string_view command,
                                                       const records::CommandArgs& args);

// "tcp" or "udp".
std::string_view rtsp_transport_name(RtspTransport transport);

// The settings as a JSON value, every member present, in declaration order.
records::WriteResult<records::WireJson> settings_to_json_value(const AppSettings& settings);

// The indented form of the settings file (two spaces, no final newline).
records::WriteResult<std::string> settings_to_pretty_json(const AppSettings& settings);

// The compact form of a command reply.
records::WriteResult<std::string> settings_to_json(const AppSettings& settings);

}  // namespace lumetra::state
