// Reading the settings model from JSON: the object and array forms, the
// defaults of optional members, the tagged camera source and the exact texts
// of every failure.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "records/json_read.h"
#include "state/settings_json.h"

namespace {

using lumetra::records::parse_json_text;
using lumetra::state::AppSettings;
using lumetra::state::CameraSource;
using lumetra::state::RtspTransport;
using nlohmann::json;

// A valid document; each case replaces one member through a JSON pointer.
json base_document() {
  // Camera 2 is an RTSP source with "udp", which is not the default transport, so a case that
  // drops the member can tell the default from the value that was there.
  return json::parse(R"({
    "workstations": [{
      "code": "BAN-01",
      "camera1": {"enabled": true, "source": {"kind": "usb", "deviceName": "Cam A"},
                  "width": 1280, "height": 720, "fps": 15},
      "camera2": {"enabled": false, "source": {"kind": "rtsp", "url": "rtsp://10.0.0.5/s", "transport": "udp"},
                  "width": 640, "height": 480, "fps": 10}
    }],
    "storage": {"tempRoot": "D:\\rec\\temp", "videoRoot": "D:\\rec\\videos",
                "minFreeSpaceGb": 10, "retentionDays": 60},
    "processing": {"layout": "pip", "concurrency": 1, "crf": 27, "preset": "veryfast",
                   "enhance": "denoise", "upscaleToHeight": 1080}
  })");
}

// One row of the table: `change` edits a fresh base document. Failing rows leave `check` empty,
// and a succeeding row may do so too when it is enough that reading passes.
struct Case {
  const char* name;
  std::function<void(json&)> change;
  std::string error;                                   // empty: reading must succeed
  std::function<void(const AppSettings&)> check = {};  // run on success
};

// Takes the document by value and returns the shortened copy, so the caller's own document keeps
// the member.
json erase(json value, const char* key) {
  value.erase(key);
  return value;
}

// Paths into the base document. Indexing a mutable document with a pointer adds a missing last
// member instead of failing, so a mistyped key would only create an unknown member, which the
// reader skips.
const json::json_pointer kCamera1("/workstations/0/camera1");
const json::json_pointer kCamera2("/workstations/0/camera2");
const json::json_pointer kSource1("/workstations/0/camera1/source");
const json::json_pointer kSource2("/workstations/0/camera2/source");
const json::json_pointer kStorage("/storage");
const json::json_pointer kProcessing("/processing");

// The number rows depend on how the parser stores a number. 4294967296 is one more than a u32
// holds but is still an integer, hence "invalid value". 18446744073709551616 is one more than 64
// bits hold, so the parser keeps it as a floating point number and the error becomes "invalid
// type". In the same way 7.2e2 is refused as `720.0` although its value is whole.
const Case kCases[] = {
    {"optional members absent take their defaults",
     [](json& d) {
       // These four members are the ones that may be absent. The camera then gets a USB source
       // with an empty name, which reading accepts and validation refuses only if the camera is
       // enabled.
       d[kCamera1].erase("source");
       d[kSource2].erase("transport");
       d[kProcessing].erase("enhance");
       d[kProcessing].erase("upscaleToHeight");
     },
     "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.workstations[0].camera1.source, CameraSource{CameraSource::Usb{""}});
       EXPECT_EQ(std::get<CameraSource::Rtsp>(s.workstations[0].camera2.source.value).transport,
                 RtspTransport::Tcp);
       EXPECT_EQ(s.processing.enhance, "off");
       EXPECT_EQ(s.processing.upscale_to_height, std::nullopt);
     }},
    {"present members are taken unchanged", [](json&) {}, "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.workstations[0].code, "BAN-01");
       EXPECT_EQ(s.workstations[0].camera1.source, CameraSource{CameraSource::Usb{"Cam A"}});
       EXPECT_EQ(s.workstations[0].camera2.source,
                 (CameraSource{CameraSource::Rtsp{"rtsp://10.0.0.5/s", RtspTransport::Udp}}));
       // Compares the stored text itself. Backslashes are ordinary characters in a POSIX path, so
       // a Windows path has to come through without being split or converted.
       EXPECT_EQ(s.storage.temp_root.native(), "D:\\rec\\temp");
       EXPECT_EQ(s.processing.enhance, "denoise");
       EXPECT_EQ(s.processing.upscale_to_height, 1080u);
     }},
    {"null upscale height is none", [](json& d) { d[kProcessing]["upscaleToHeight"] = nullptr; },
     "", [](const AppSettings& s) { EXPECT_EQ(s.processing.upscale_to_height, std::nullopt); }},
    {"null enhance is refused", [](json& d) { d[kProcessing]["enhance"] = nullptr; },
     "invalid type: null, expected a string"},
    {"null source is refused", [](json& d) { d[kSource1] = nullptr; },
     "invalid type: null, expected internally tagged enum CameraSource"},
    {"null transport is refused", [](json& d) { d[kSource2]["transport"] = nullptr; },
     "invalid type: null, expected string or map"},
    {"capitalised tag", [](json& d) { d[kSource1]["kind"] = "USB"; },
     "unknown variant `USB`, expected `usb` or `rtsp`"},
    {"capitalised transport", [](json& d) { d[kSource2]["transport"] = "TCP"; },
     "unknown variant `TCP`, expected `tcp` or `udp`"},
    {"numeric transport", [](json& d) { d[kSource2]["transport"] = 0; },
     "invalid type: integer `0`, expected string or map"},
    {"whole float fps", [](json& d) { d[kCamera1]["fps"] = 30.0; },
     "invalid type: floating point `30.0`, expected u32"},
    {"exponent fps", [](json& d) { d[kCamera1]["fps"] = json::parse("7.2e2"); },
     "invalid type: floating point `720.0`, expected u32"},
    {"negative fps", [](json& d) { d[kCamera1]["fps"] = -1; },
     "invalid value: integer `-1`, expected u32"},
    {"width past 32 bits", [](json& d) { d[kCamera1]["width"] = 4294967296ull; },
     "invalid value: integer `4294967296`, expected u32"},
    {"width past 64 bits",
     [](json& d) { d[kCamera1]["width"] = json::parse("18446744073709551616"); },
     "invalid type: floating point `18446744073709552000.0`, expected u32"},
    {"fps as text", [](json& d) { d[kCamera1]["fps"] = "30"; },
     "invalid type: string \"30\", expected u32"},
    {"enabled as integer", [](json& d) { d[kCamera1]["enabled"] = 1; },
     "invalid type: integer `1`, expected a boolean"},
    {"code as number", [](json& d) { d["/workstations/0/code"_json_pointer] = 7; },
     "invalid type: integer `7`, expected a string"},
    {"path as boolean", [](json& d) { d[kStorage]["tempRoot"] = true; },
     "invalid type: boolean `true`, expected path string"},
    {"largest free-space figure",
     [](json& d) { d[kStorage]["minFreeSpaceGb"] = json::parse("18446744073709551615"); }, "",
     [](const AppSettings& s) { EXPECT_EQ(s.storage.min_free_space_gb, 18446744073709551615ull); }},
    {"free space past 64 bits",
     [](json& d) { d[kStorage]["minFreeSpaceGb"] = json::parse("18446744073709551616"); },
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"zero retention and no workstations pass reading",
     [](json& d) {
       // Reading checks types and integer widths, not sensible values. Retention 0 and an empty
       // workstation list are refused later by `validate_settings`.
       d[kStorage]["retentionDays"] = 0;
       d["workstations"] = json::array();
     },
     "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.storage.retention_days, 0u);
       EXPECT_TRUE(s.workstations.empty());
     }},
    {"of two wrong members the first key in byte order is reported",
     [](json& d) {
       // The JSON object keeps its keys sorted, so "processing" is met before "storage" and
       // "workstations", although it is the last of the three in field order.
       d["processing"] = 1;
       d["storage"] = 1;
       d["workstations"] = 1;
     },
     "invalid type: integer `1`, expected struct ProcessingSettings"},
    {"a wrong member is reported before a missing one",
     [](json& d) {
       // Missing members can be known only after all present ones have been read, so the wrong
       // type of "storage" is reported although "processing" is absent.
       d.erase("processing");
       d["storage"] = "x";
     },
     "invalid type: string \"x\", expected struct StorageSettings"},
    {"missing members are reported in field order",
     [](json& d) {
       // Here the order is that of the fields, not of the keys: "fps" sorts before "width", yet
       // `width` is reported because it comes first in the camera.
       d[kCamera2].erase("fps");
       d[kCamera2].erase("width");
     },
     "missing field `width`"},
    {"a nested missing member carries no path", [](json& d) { d[kCamera2].erase("fps"); },
     "missing field `fps`"},
    {"processing as four elements",
     [](json& d) {
       // The array form gives members by position. The two optional ones stand last, so four
       // elements are enough and both take their defaults.
       d["processing"] = json::array({"pip", 1, 27, "veryfast"});
     },
     "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.processing.preset, "veryfast");
       EXPECT_EQ(s.processing.enhance, "off");
       EXPECT_EQ(s.processing.upscale_to_height, std::nullopt);
     }},
    {"processing as six elements with a null height",
     [](json& d) {
       // Concurrency 2 passes here because reading knows no limits; validation is what refuses it.
       d["processing"] = json::array({"side_by_side", 2, 23, "fast", "sharpen", nullptr});
     },
     "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.processing.layout, "side_by_side");
       EXPECT_EQ(s.processing.enhance, "sharpen");
     }},
    {"processing as three elements",
     [](json& d) {
       // The fourth element, the preset, is required. The text still names 6 elements, the full
       // count, not the 4 that would be enough.
       d["processing"] = json::array({"pip", 1, 27});
     },
     "invalid length 3, expected struct ProcessingSettings with 6 elements"},
    {"processing as seven elements",
     [](json& d) {
       // The length reported is the whole count of 7, one more than the six fields.
       d["processing"] = json::array({"pip", 1, 27, "veryfast", "off", nullptr, 1});
     },
     "invalid length 7, expected fewer elements in array"},
    {"a wrong element is reported before the element count",
     [](json& d) {
       // The array is too short as well, but elements are read from the front: "one" fails as the
       // concurrency before the missing third element is noticed.
       d["processing"] = json::array({"pip", "one"});
     },
     "invalid type: string \"one\", expected u32"},
    {"camera array cannot stop before fps", [](json& d) { d[kCamera1] = json::array({true}); },
     "invalid length 2, expected struct CameraSettings with 5 elements"},
    {"camera array in full",
     [](json& d) {
       // The source inside an array camera may be an array too. In the row above, `[true]` has one
       // element but is reported as length 2: the absent source at position 1 takes its default,
       // and the width at position 2 is the first element that cannot be left out.
       d[kCamera1] = json::array({true, json::array({"usb", "Cam Z"}), 320, 240, 5});
     },
     "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.workstations[0].camera1.source, CameraSource{CameraSource::Usb{"Cam Z"}});
       EXPECT_EQ(s.workstations[0].camera1.fps, 5u);
     }},
    {"storage as an empty array", [](json& d) { d["storage"] = json::array(); },
     "invalid length 0, expected struct StorageSettings with 4 elements"},
    {"workstations as an object", [](json& d) { d["workstations"] = json::object(); },
     "invalid type: map, expected a sequence"},
    {"a workstation as a number", [](json& d) { d["workstations"][0] = 5; },
     "invalid type: integer `5`, expected struct Workstation"},
    {"a key differing in case is ignored",
     [](json& d) {
       // "TempRoot" counts as an unknown key and is skipped, so the error is about the missing
       // `tempRoot` and does not mention the similar key.
       d[kStorage]["TempRoot"] = d[kStorage]["tempRoot"];
       d[kStorage].erase("tempRoot");
     },
     "missing field `tempRoot`"},
    {"unknown keys are skipped untested at every level",
     [](json& d) {
       // The values have types that would fit none of the known members, which shows that unknown
       // keys are passed over without looking at what they hold.
       d["version"] = json::object({{"deep", nullptr}});
       d[kCamera1]["deviceName"] = 42;
       d[kProcessing]["extra"] = json::array();
     },
     "",
     {}},
    {"a device name beside no source gives an empty usb source",
     [](json& d) {
       // A `deviceName` placed directly in the camera is just another unknown key. It is not moved
       // into the default source, whose name stays empty.
       d[kCamera1].erase("source");
       d[kCamera1]["deviceName"] = "Cam A";
     },
     "",
     [](const AppSettings& s) {
       EXPECT_EQ(s.workstations[0].camera1.source, CameraSource{CameraSource::Usb{""}});
     }},
    {"the whole document as an array",
     [](json& d) {
       // The elements follow the field order: workstations, storage, processing. They are copied
       // into the new array before it replaces the document they came from.
       d = json::array({d["workstations"], d["storage"], d["processing"]});
     },
     "", [](const AppSettings& s) { EXPECT_EQ(s.workstations.size(), 1u); }},
    {"the document as text", [](json& d) { d = "settings"; },
     "invalid type: string \"settings\", expected struct AppSettings"},
};

class SettingsRead : public ::testing::TestWithParam<Case> {};

TEST_P(SettingsRead, ReadsOrFailsWithTheExactText) {
  const Case& c = GetParam();
  // Each row edits its own document, so rows can run alone or in any order.
  json document = base_document();
  c.change(document);
  const auto settings = lumetra::state::settings_from_json(document);
  if (c.error.empty()) {
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    // A row may have no check, as the one for unknown keys does, and calling an empty
    // `std::function` would throw.
    if (c.check) c.check(*settings);
  } else {
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error().message, c.error);
  }
}

// Test names may hold only letters, digits and underscores, so the rows' own names cannot be used.
// The number is the position in `kCases`, counted from 0; a row put in the middle renames all
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, SettingsRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// For a failing row `expected` keeps its default and is not looked at.
struct SourceCase {
  const char* text;
  std::string error;
  CameraSource expected = {};
};

// In the object form the kind may stand anywhere, and members of the other kind are skipped. In
// the array form the kind must come first and is not counted in the lengths reported: `["usb"]`
// has length 0, `["usb","a","b"]` has 2, and `["rtsp","u","tcp","x"]` has 3 where 2 are allowed.
// The transport may be left out in both forms.
const SourceCase kSourceCases[] = {
    {R"({"kind":"usb","deviceName":"Cam A"})", "", {CameraSource::Usb{"Cam A"}}},
    {R"({"deviceName":"Cam A","kind":"usb"})", "", {CameraSource::Usb{"Cam A"}}},
    {R"({"kind":"usb","deviceName":"Cam A","url":"rtsp://x"})", "", {CameraSource::Usb{"Cam A"}}},
    {R"({"kind":"rtsp","url":"rtsp://x"})",
     "",
     {CameraSource::Rtsp{"rtsp://x", RtspTransport::Tcp}}},
    {R"({"kind":"rtsp","url":"rtsp://x","transport":"udp"})",
     "",
     {CameraSource::Rtsp{"rtsp://x", RtspTransport::Udp}}},
    {R"(["usb","Cam A"])", "", {CameraSource::Usb{"Cam A"}}},
    {R"(["rtsp","rtsp://x"])", "", {CameraSource::Rtsp{"rtsp://x", RtspTransport::Tcp}}},
    {R"(["rtsp","rtsp://x","udp"])", "", {CameraSource::Rtsp{"rtsp://x", RtspTransport::Udp}}},
    {R"({"deviceName":"Cam A"})", "missing field `kind`"},
    {R"({"kind":5,"deviceName":"Cam A"})",
     "invalid type: integer `5`, expected variant identifier"},
    {R"({"kind":"hdmi"})", "unknown variant `hdmi`, expected `usb` or `rtsp`"},
    {R"({"kind":"usb","url":"rtsp://x"})", "missing field `deviceName`"},
    {R"({"kind":"rtsp","deviceName":"Cam A"})", "missing field `url`"},
    {R"({"kind":"usb","deviceName":null})", "invalid type: null, expected a string"},
    {R"([])", "missing field `kind`"},
    {R"(["usb"])", "invalid length 0, expected struct variant CameraSource::Usb with 1 element"},
    {R"(["rtsp"])", "invalid length 0, expected struct variant CameraSource::Rtsp with 2 elements"},
    {R"(["usb","a","b"])", "invalid length 2, expected 1 element in sequence"},
    {R"(["rtsp","u","tcp","x"])", "invalid length 3, expected 2 elements in sequence"},
    {R"("usb")", "invalid type: string \"usb\", expected internally tagged enum CameraSource"},
    {R"(null)", "invalid type: null, expected internally tagged enum CameraSource"},
};

class CameraSourceRead : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CameraSourceRead, ReadsOrFailsWithTheExactText) {
  const SourceCase& c = GetParam();
  // Reads the source without a settings document around it. The text is parsed by the JSON library
  // directly, so a malformed row would throw and fail its test.
  const auto source = lumetra::state::camera_source_from_json(json::parse(c.text));
  if (c.error.empty()) {
    ASSERT_TRUE(source.has_value()) << c.text << ": " << source.error().message;
    EXPECT_EQ(*source, c.expected) << c.text;
  } else {
    ASSERT_FALSE(source.has_value()) << c.text;
    EXPECT_EQ(source.error().message, c.error) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CameraSourceRead, ::testing::ValuesIn(kSourceCases));

// This plain test can share the suite name, because the table's tests are registered under
// "Table/SettingsRead".
TEST(SettingsRead, RepeatedKeyInTheTextKeepsItsLastValue) {
  json document = base_document();
  std::string text = document.dump();
  // Relies on `dump()` writing no blanks, and on camera 1 being the only one with width 1280. If
  // the needle were not found, `replace` would throw.
  const std::string needle = R"("width":1280)";
  text.replace(text.find(needle), needle.size(), R"("width":1,"width":1920)");
  // The repeated key has to go in as text, since a JSON object in memory holds each key once. Of 1
  // and 1920, the later value is kept.
  const auto parsed = parse_json_text(text);
  ASSERT_TRUE(parsed.has_value());
  const auto settings = lumetra::state::settings_from_json(*parsed);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->workstations[0].camera1.width, 1920u);
}

TEST(SettingsArgument, MissingOrUnreadableArgumentIsRefusedWithOneText) {
  // The arguments are an object but lack "settings". The command name passed in appears twice in
  // the message.
  const json no_settings = json::object({{"other", 1}});
  EXPECT_EQ(lumetra::state::read_settings_argument("save_settings", no_settings).error(),
            "invalid args `settings` for command `save_settings`: command save_settings missing "
            "required key settings");

  // A document with a single `workstationCode` instead of the list is not converted: the key is
  // unknown and skipped, so the error is the missing list. The reader's own text follows the
  // prefix that names argument and command.
  json legacy = erase(base_document(), "workstations");
  legacy["workstationCode"] = "BAN-01";
  EXPECT_EQ(lumetra::state::read_settings_argument("validate_storage_roots",
                                                   json::object({{"settings", legacy}}))
                .error(),
            "invalid args `settings` for command `validate_storage_roots`: missing field "
            "`workstations`");

  const auto read = lumetra::state::read_settings_argument(
      "save_settings", json::object({{"settings", base_document()}}));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->workstations[0].code, "BAN-01");
}

TEST(SettingsArgument, CameraSourceArgument) {
  // The caller passes no command name here, and the message still names `test_camera_source`.
  EXPECT_EQ(lumetra::state::extract_camera_source_arg(
                json::object({{"source", json::object({{"kind", "USB"}})}}))
                .error(),
            "invalid args `source` for command `test_camera_source`: unknown variant `USB`, "
            "expected `usb` or `rtsp`");
  // The array form works for an argument as well, and the "width" beside the source does not
  // disturb the reading.
  const auto source = lumetra::state::extract_camera_source_arg(
      json::object({{"source", json::array({"rtsp", "rtsp://cam/1"})}, {"width", 640}}));
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(*source, (CameraSource{CameraSource::Rtsp{"rtsp://cam/1", RtspTransport::Tcp}}));
}

}  // namespace
