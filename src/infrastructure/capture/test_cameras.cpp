/*
 * Reads a JSON description of synthetic cameras and serves them through the same interface as real
 * devices. Loading is strict: the first camera or mode that does not fit fails the whole file,
 * with a text that says what was wrong. Zero frame rates and repeated modes are the exception and
 * are dropped while reading, so the listings can hand out the stored modes as they are. Opening a
 * camera yields an FFmpeg lavfi source, either a generated pattern or a repeated picture.
 */
#include "infrastructure/capture/test_cameras.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lumetra::capture {
namespace {

using nlohmann::json;

// Filter-graph text needs escaping for most punctuation; a test image path
// needs none of it.
bool plain_path(const std::string& path) {
  // The path is pasted into filter text, where a colon separates options and a comma separates
  // filters, so a path holding either would change the graph. An empty path is refused as well.
  return !path.empty() && std::ranges::all_of(path, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+';
  });
}

std::expected<std::uint32_t, std::string> read_u32(const json& object, const char* key) {
  const auto it = object.find(key);
  // Negative numbers, fractions and 30.0 are not stored as unsigned by the parser and fail here.
  // The comparison is made in 64 bits, before narrowing, so 4294967296 is refused instead of
  // wrapping to 0.
  if (it == object.end() || !it->is_number_unsigned() ||
      it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(std::string("test camera mode needs a whole number \"") + key + "\"");
  }
  return it->get<std::uint32_t>();
}

std::expected<TestCamera, std::string> read_camera(const json& value) {
  if (!value.is_object()) return std::unexpected("a test camera must be an object");
  TestCamera camera;
  const auto name = value.find("name");
  if (name == value.end() || !name->is_string()) {
    return std::unexpected("a test camera needs a \"name\"");
  }
  camera.name = name->get<std::string>();
  const auto modes = value.find("modes");
  if (modes == value.end() || !modes->is_array()) {
    return std::unexpected("test camera " + camera.name + " needs \"modes\"");
  }
  for (const json& mode : *modes) {
    if (!mode.is_object()) return std::unexpected("a test camera mode must be an object");
    CaptureMode read;
    auto width = read_u32(mode, "width");
    auto height = read_u32(mode, "height");
    auto fps = read_u32(mode, "fps");
    // With several bad fields the width is reported first, then the height, then the rate.
    if (!width) return std::unexpected(width.error());
    if (!height) return std::unexpected(height.error());
    if (!fps) return std::unexpected(fps.error());
    read.width = *width;
    read.height = *height;
    read.fps = *fps;
    const auto format = mode.find("format");
    // A format that is missing or not a string becomes "unknown" without an error, unlike the
    // three numbers.
    read.format = format != mode.end() && format->is_string() ? format->get<std::string>()
                                                              : std::string("unknown");
    // A camera whose modes are all dropped, or whose list is empty, is still accepted; it is
    // listed as a device and answers list_modes with NO_MODES_TEXT.
    if (read.fps != 0 && std::ranges::find(camera.modes, read) == camera.modes.end()) {
      camera.modes.push_back(std::move(read));
    }
  }
  // A null image counts as absent and leaves the camera with the generated pattern.
  if (const auto image = value.find("image"); image != value.end() && !image->is_null()) {
    if (!image->is_string() || !plain_path(image->get<std::string>())) {
      return std::unexpected("test camera " + camera.name +
                             ": \"image\" must be a path of letters, digits and / . _ - +");
    }
    camera.image = image->get<std::string>();
  }
  // Missing or null keeps the default from TestCamera.
  if (const auto fail = value.find("failOpen"); fail != value.end() && !fail->is_null()) {
    if (!fail->is_boolean()) return std::unexpected("\"failOpen\" must be true or false");
    camera.fail_open = fail->get<bool>();
  }
  return camera;
}

}  // namespace

std::expected<std::vector<TestCamera>, std::string> parse_test_cameras(std::string_view text) {
  // The false turns exceptions off: text that does not parse comes back as a discarded value,
  // which the next check turns into an error.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return std::unexpected("test cameras: not a JSON object");
  }
  const auto list = document.find("cameras");
  if (list == document.end() || !list->is_array()) {
    return std::unexpected("test cameras: no \"cameras\" list");
  }
  // An empty list is valid and gives a backend without devices.
  std::vector<TestCamera> cameras;
  for (const json& value : *list) {
    auto camera = read_camera(value);
    if (!camera) return std::unexpected(camera.error());
    cameras.push_back(std::move(*camera));
  }
  return cameras;
}

std::expected<std::vector<TestCamera>, std::string> load_test_cameras(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("test cameras: cannot read " + file.string());
  std::ostringstream text;
  // An empty file leaves `text` empty, and the parser then reports that it is not a JSON object.
  text << in.rdbuf();
  return parse_test_cameras(text.str());
}

// With two cameras of one name the first is found. The pointer leads into cameras_, so it must not
// outlive the backend.
const TestCamera* TestCameraBackend::find(std::string_view name) const {
  const auto it = std::ranges::find(cameras_, name, &TestCamera::name);
  return it == cameras_.end() ? nullptr : &*it;
}

std::expected<std::vector<std::string>, std::string> TestCameraBackend::list_devices() const {
  std::vector<std::string> names;
  for (const TestCamera& camera : cameras_) {
    // A repeated name is shown once, which matches find: the later camera of that name cannot be
    // reached.
    if (std::ranges::find(names, camera.name) == names.end()) names.push_back(camera.name);
  }
  return names;
}

std::expected<std::vector<CaptureMode>, std::string> TestCameraBackend::list_modes(
    std::string_view device_name) const {
  const TestCamera* camera = find(device_name);
  if (camera == nullptr) return std::unexpected(std::string(DEVICE_NOT_FOUND_TEXT));
  if (camera->modes.empty()) return std::unexpected(std::string(NO_MODES_TEXT));
  return camera->modes;
}

// The mode is not compared with the camera's list here; check_camera_mode does that. The source is
// simply generated at the size and rate asked for.
std::expected<std::vector<std::string>, std::string> TestCameraBackend::input_args(
    std::string_view device_name, std::uint32_t width, std::uint32_t height,
    std::uint32_t fps) const {
  const TestCamera* camera = find(device_name);
  if (camera == nullptr) return std::unexpected(std::string(DEVICE_NOT_FOUND_TEXT));
  // Only opening fails for such a camera; it still appears in the device list and still lists its
  // modes.
  if (camera->fail_open) return std::unexpected(std::string(TEST_CAMERA_BUSY_TEXT));
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The rate also sets the time stamps of a repeated picture: frame N is stamped N/rate seconds,
  // so at 25 frame 50 falls at 2 s. Without this the stamps would start over with each loop.
  const std::string rate = std::to_string(fps);
  // "-re" holds the source to its own rate; without it FFmpeg would take frames as fast as it can,
  // unlike a live camera.
  if (!camera->image) {
    return std::vector<std::string>{"-re", "-f", "lavfi", "-i",
                                    "testsrc2=size=" + size + ":rate=" + rate};
  }
  // One picture repeated at the rate, its time stamps made to run on.
  return std::vector<std::string>{"-re", "-f", "lavfi", "-i",
                                  "movie=" + camera->image->string() + ":loop=0,setpts=N/(" + rate +
                                      "*TB),scale=" + std::to_string(width) + ":" +
                                      std::to_string(height) + ",fps=" + rate};
}

}  // namespace lumetra::capture
