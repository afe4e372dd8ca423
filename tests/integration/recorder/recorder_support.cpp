/*
 * Builds FFmpeg command lines for the recorder tests and looks at what the runs leave on disk and
 * in /proc. A synthetic input list can be handed to the recording arguments, which name two
 * outputs, the camera file and a preview beside it. The other functions probe, poll or read the
 * results and keep no state between calls.
 */
#include "recorder_support.h"

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace lumetra::ffmpeg::testing_support {

namespace fs = std::filesystem;

std::vector<std::string> recording_args(const std::vector<std::string>& input,
                                        const fs::path& camera_file, bool encode) {
  std::vector<std::string> args{"-y", "-hide_banner"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-an", "-map", "0:v:0"});
  if (encode) {
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "27", "-pix_fmt", "yuv420p"});
  } else {
    args.insert(args.end(), {"-c:v", "copy"});
  }
  // Dropping the extension first turns /s/cam1.mkv into /s/cam1-preview.jpg. FFmpeg options apply
  // per output, so the preview repeats its own -map.
  fs::path preview = camera_file;
  preview.replace_extension();
  args.insert(args.end(), {"-f", "matroska", camera_file.string(), "-map", "0:v:0", "-vf",
                           "fps=8,scale=640:-2", "-q:v", "4", "-update", "1", "-atomic_writing",
                           "1", "-f", "image2", preview.string() + "-preview.jpg"});
  return args;
}

std::vector<std::string> synthetic_input(std::optional<double> seconds) {
  // The -re below paces the source in real time; without it a 1.5 s clip would be generated as
  // fast as the machine allows.
  std::string source = "testsrc2=size=640x480:rate=25";
  if (seconds) source += ":duration=" + std::to_string(*seconds);
  return {"-re", "-f", "lavfi", "-i", source};
}

std::optional<std::int64_t> duration_ms(const fs::path& file) {
  MediaTool probe(FFPROBE, PROBE_TIMEOUT);
  auto info = probe.probe_media(file);
  if (!info) return std::nullopt;
  return info->duration_ms;
}

bool wait_for_size(const fs::path& file, std::uintmax_t bytes, std::chrono::nanoseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    // On an error file_size returns the largest uintmax_t, which would pass the size test, so ec
    // is checked last.
    if (fs::exists(file, ec) && fs::file_size(file, ec) >= bytes && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool no_process_mentions(const std::string& needle) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), {});
    if (text.find(needle) == std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string stat_text((std::istreambuf_iterator<char>(stat)), {});
    // A command name may itself contain ')', so the last one ends the name; the state letter
    // follows one space later. Z is a process that has ended but is not yet reaped.
    auto close = stat_text.rfind(')');
    if (close != std::string::npos && stat_text.size() > close + 2 && stat_text[close + 2] == 'Z') {
      continue;
    }
    return false;
  }
  return true;
}

bool complete_jpeg(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The size test guards the indexing, and the casts matter because a signed char holding FF
  // compares as -1.
  return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 &&
         static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
         static_cast<unsigned char>(bytes[bytes.size() - 1]) == 0xD9;
}

}  // namespace lumetra::ffmpeg::testing_support
