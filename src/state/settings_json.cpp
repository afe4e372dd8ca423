/*
 * Turns settings documents into typed settings and back. Reading goes through one RecordReader per
 * struct, nested from settings_reader down to the cameras, while a camera source is chosen by its
 * kind before its fields are read. Writing builds a WireJson tree by hand in
 * settings_to_json_value, and the two text functions only format that tree. The key names
 * therefore stand twice, in the readers and in the writers, and must change together for a saved
 * file to load again.
 */
#include "state/settings_json.h"

#include "base/expected.h"
#include "records/record_reader.h"

namespace lumetra::state {

namespace {

using records::defaulted_field;
using records::Presence;
using records::ReadResult;
using records::RecordReader;
using records::required_field;
using records::WireJson;
using records::WriteResult;

enum class SourceKind { Usb, Rtsp };

ReadResult<SourceKind> read_source_kind(const nlohmann::json& value) {
  if (!value.is_string())
    return std::unexpected(records::invalid_type(value, "variant identifier"));
  // get_ref throws on a value of another type, so the string test has to come first. It borrows
  // the text without copying, which keeps tag valid only as long as value.
  const auto& tag = value.get_ref<const std::string&>();
  if (tag == "usb") return SourceKind::Usb;
  if (tag == "rtsp") return SourceKind::Rtsp;
  return std::unexpected(records::unknown_variant(tag, "`usb` or `rtsp`"));
}

ReadResult<RtspTransport> read_transport(const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    if (name == "tcp") return RtspTransport::Tcp;
    if (name == "udp") return RtspTransport::Udp;
    return std::unexpected(records::unknown_variant(name, "`tcp` or `udp`"));
  }
  // Nothing writes a transport as an object; it is refused rather than guessed at.
  if (value.is_object()) return std::unexpected(records::invalid_value(value, "`tcp` or `udp`"));
  return std::unexpected(records::invalid_type(value, "string or map"));
}

const RecordReader<CameraSource::Usb>& usb_reader() {
  // Built on the first call and then shared; the language runs this initialisation once even when
  // threads race for it, and the other readers below rely on the same.
  static const RecordReader<CameraSource::Usb> reader(
      "struct variant CameraSource::Usb",
      {required_field("deviceName", &CameraSource::Usb::device_name, records::read_string)},
      records::SurplusText::ElementsInSequence);
  return reader;
}

const RecordReader<CameraSource::Rtsp>& rtsp_reader() {
  // A source without a transport is read as Tcp, so {"kind": "rtsp", "url": u} is complete, while
  // the url itself must be there.
  static const RecordReader<CameraSource::Rtsp> reader(
      "struct variant CameraSource::Rtsp",
      {required_field("url", &CameraSource::Rtsp::url, records::read_string),
       defaulted_field("transport", &CameraSource::Rtsp::transport, read_transport,
                       [] { return RtspTransport::Tcp; })},
      records::SurplusText::ElementsInSequence);
  return reader;
}

// Wraps the variant a reader returned in the common CameraSource type and passes a read error on,
// so that both kinds can leave camera_source_from_json by the same return type.
template <class Variant>
ReadResult<CameraSource> as_source(ReadResult<Variant> variant) {
  if (!variant) return std::unexpected(std::move(variant).error());
  return CameraSource{std::move(*variant)};
}

const RecordReader<CameraSettings>& camera_reader() {
  // A camera without a source takes the default CameraSource. load_settings_file has already added
  // a usb source to such camera objects, so the default matters mainly for settings that arrive as
  // a command argument, which are not converted.
  static const RecordReader<CameraSettings> reader(
      "struct CameraSettings",
      {required_field("enabled", &CameraSettings::enabled, records::read_bool),
       defaulted_field("source", &CameraSettings::source, camera_source_from_json,
                       [] { return CameraSource{}; }),
       required_field("width", &CameraSettings::width, records::read_u32),
       required_field("height", &CameraSettings::height, records::read_u32),
       required_field("fps", &CameraSettings::fps, records::read_u32)});
  return reader;
}

ReadResult<CameraSettings> read_camera(const nlohmann::json& value) {
  return camera_reader().read(value);
}

const RecordReader<Workstation>& workstation_reader() {
  // Both cameras are required, each with its own enabled value; leaving one out is not a way to
  // say that it is unused.
  static const RecordReader<Workstation> reader(
      "struct Workstation", {required_field("code", &Workstation::code, records::read_string),
                             required_field("camera1", &Workstation::camera1, read_camera),
                             required_field("camera2", &Workstation::camera2, read_camera)});
  return reader;
}

ReadResult<std::vector<Workstation>> read_workstations(const nlohmann::json& value) {
  return records::read_list(
      value, [](const nlohmann::json& item) { return workstation_reader().read(item); });
}

const RecordReader<StorageSettings>& storage_reader() {
  static const RecordReader<StorageSettings> reader(
      "struct StorageSettings",
      {required_field("tempRoot", &StorageSettings::temp_root, records::read_path),
       required_field("videoRoot", &StorageSettings::video_root, records::read_path),
       required_field("minFreeSpaceGb", &StorageSettings::min_free_space_gb, records::read_u64),
       required_field("retentionDays", &StorageSettings::retention_days, records::read_u32)});
  return reader;
}

const RecordReader<ProcessingSettings>& processing_reader() {
  // Only enhance and upscaleToHeight may be missing. A field added as required would turn away
  // settings files saved without it, and load_or_create_settings returns that as an error instead
  // of writing defaults, so a new setting needs a default here.
  static const RecordReader<ProcessingSettings> reader(
      "struct ProcessingSettings",
      {required_field("layout", &ProcessingSettings::layout, records::read_string),
       required_field("concurrency", &ProcessingSettings::concurrency, records::read_u32),
       required_field("crf", &ProcessingSettings::crf, records::read_u32),
       required_field("preset", &ProcessingSettings::preset, records::read_string),
       defaulted_field("enhance", &ProcessingSettings::enhance, records::read_string,
                       default_enhance),
       defaulted_field("upscaleToHeight", &ProcessingSettings::upscale_to_height,
                       records::read_optional_u32, [] { return std::optional<std::uint32_t>{}; })});
  return reader;
}

const RecordReader<AppSettings>& settings_reader() {
  // The storage and processing readers are called from lambdas, so each is built when its value is
  // first read and not while this table is set up.
  static const RecordReader<AppSettings> reader(
      "struct AppSettings",
      {required_field("workstations", &AppSettings::workstations, read_workstations),
       required_field("storage", &AppSettings::storage,
                      [](const nlohmann::json& value) { return storage_reader().read(value); }),
       required_field("processing", &AppSettings::processing, [](const nlohmann::json& value) {
         return processing_reader().read(value);
       })});
  return reader;
}

WireJson source_to_json(const CameraSource& source) {
  WireJson out = WireJson::object();
  if (const auto* usb = std::get_if<CameraSource::Usb>(&source.value)) {
    out["kind"] = "usb";
    out["deviceName"] = usb->device_name;
  } else {
    // Reached for anything but Usb; std::get throws if the value is not Rtsp either, so a third
    // kind of source needs its own branch here as well as in SourceKind.
    const auto& rtsp = std::get<CameraSource::Rtsp>(source.value);
    out["kind"] = "rtsp";
    out["url"] = rtsp.url;
    out["transport"] = rtsp_transport_name(rtsp.transport);
  }
  return out;
}

WireJson camera_to_json(const CameraSettings& camera) {
  WireJson out = WireJson::object();
  out["enabled"] = camera.enabled;
  out["source"] = source_to_json(camera.source);
  out["width"] = camera.width;
  out["height"] = camera.height;
  out["fps"] = camera.fps;
  return out;
}

}  // namespace

ReadResult<AppSettings> settings_from_json(const nlohmann::json& value) {
  return settings_reader().read(value);
}

ReadResult<CameraSource> camera_source_from_json(const nlohmann::json& value) {
  if (value.is_object()) {
    // The tag may stand anywhere among the keys; it is found first, and the
    // chosen variant then reads the other keys (which never include "kind").
    const auto tag = value.find("kind");
    if (tag == value.end()) return std::unexpected(records::missing_field("kind"));
    LUMETRA_TRY(const SourceKind kind, read_source_kind(*tag));
    if (kind == SourceKind::Usb) return as_source(usb_reader().read_object(value));
    return as_source(rtsp_reader().read_object(value));
  }
  if (value.is_array()) {
    // The array form puts the kind first, so an empty array lacks its kind; the test must precede
    // front(), which is undefined on an empty array.
    if (value.empty()) return std::unexpected(records::missing_field("kind"));
    LUMETRA_TRY(const SourceKind kind, read_source_kind(value.front()));
    // The remaining elements are matched to fields by position: ["rtsp", u, "udp"] leaves [u,
    // "udp"], which is url then transport in rtsp_reader. Reordering the fields there would change
    // what an array means.
    const nlohmann::json fields(value.begin() + 1, value.end());
    if (kind == SourceKind::Usb) return as_source(usb_reader().read_array(fields));
    return as_source(rtsp_reader().read_array(fields));
  }
  return std::unexpected(records::invalid_type(value, "internally tagged enum CameraSource"));
}

// Uses the same source reader as the settings document, so a source is read alike in both places.
records::ArgResult<CameraSource> extract_camera_source_arg(const records::CommandArgs& args) {
  return records::extract_command_arg("test_camera_source", "source", args,
                                      camera_source_from_json);
}

records::ArgResult<AppSettings> read_settings_argument(std::string_view command,
                                                       const records::CommandArgs& args) {
  return records::extract_command_arg(command, "settings", args, settings_from_json);
}

std::string_view rtsp_transport_name(RtspTransport transport) {
  // These names must stay the ones read_transport accepts, or a written source could not be read
  // back.
  return transport == RtspTransport::Udp ? "udp" : "tcp";
}

WriteResult<WireJson> settings_to_json_value(const AppSettings& settings) {
  WireJson workstations = WireJson::array();
  for (const auto& workstation : settings.workstations) {
    WireJson out = WireJson::object();
    out["code"] = workstation.code;
    out["camera1"] = camera_to_json(workstation.camera1);
    out["camera2"] = camera_to_json(workstation.camera2);
    workstations.push_back(std::move(out));
  }

  // Turning a path into text can fail, and the whole write then fails with it, so no document is
  // returned with a folder missing.
  LUMETRA_TRY(std::string temp_root, records::path_to_text(settings.storage.temp_root));
  LUMETRA_TRY(std::string video_root, records::path_to_text(settings.storage.video_root));
  WireJson storage = WireJson::object();
  storage["tempRoot"] = std::move(temp_root);
  storage["videoRoot"] = std::move(video_root);
  storage["minFreeSpaceGb"] = settings.storage.min_free_space_gb;
  storage["retentionDays"] = settings.storage.retention_days;

  const auto& processing_settings = settings.processing;
  WireJson processing = WireJson::object();
  processing["layout"] = processing_settings.layout;
  processing["concurrency"] = processing_settings.concurrency;
  processing["crf"] = processing_settings.crf;
  processing["preset"] = processing_settings.preset;
  processing["enhance"] = processing_settings.enhance;
  // The key is written even without a value: 1080 is written as 1080, an empty optional as null.
  processing["upscaleToHeight"] = processing_settings.upscale_to_height
                                      ? WireJson(*processing_settings.upscale_to_height)
                                      : WireJson(nullptr);

  WireJson document = WireJson::object();
  document["workstations"] = std::move(workstations);
  document["storage"] = std::move(storage);
  document["processing"] = std::move(processing);
  return document;
}

// The form write_settings puts on disk; it differs from settings_to_json in layout only, as both
// format the same tree.
WriteResult<std::string> settings_to_pretty_json(const AppSettings& settings) {
  LUMETRA_TRY(const WireJson document, settings_to_json_value(settings));
  return records::write_pretty_json(document);
}

WriteResult<std::string> settings_to_json(const AppSettings& settings) {
  LUMETRA_TRY(const WireJson document, settings_to_json_value(settings));
  return records::write_compact_json(document);
}

}  // namespace lumetra::state
