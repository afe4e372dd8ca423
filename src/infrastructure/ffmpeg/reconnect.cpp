#include "infrastructure/ffmpeg/reconnect.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

#include "base/expected.h"
#include "infrastructure/ffmpeg/recorder.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;

constexpr std::uint32_t JOINED_PART = std::numeric_limits<std::uint32_t>::max();

// A part holds video when it is there, is not empty, and is not a bare
// Matroska header: an FFmpeg stopped or dead before its first frame leaves
// only the header, without the Cluster element (1F 43 B6 75) that carries
// frames. Such a part is unreadable yet holds nothing, so it must not hold
// the others back from the join. Clusters start right after the header, so
// a short look suffices; a larger file is left to the probe.
bool holds_video(const fs::path& part) {
  constexpr std::size_t LOOK = 64 * 1024;
  std::error_code ec;
  if (!fs::is_regular_file(part, ec)) return false;
  const auto size = fs::file_size(part, ec);
  if (ec || size == 0) return false;
  std::ifstream in(part, std::ios::binary);
  std::string head(LOOK, '\0');
  in.read(head.data(), static_cast<std::streamsize>(LOOK));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.find("\x1F\x43\xB6\x75") != std::string::npos) return true;
  return size > LOOK;
}

bool write_text_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Runs the concat to its end; no time limit, as the parts may be long.
bool run_concat(const fs::path& program, const fs::path& list, const fs::path& output) {
  auto child =
      ChildProcess::spawn({.program = program, .arguments = build_concat_args(list, output)});
  if (!child) return false;
  auto status = child->wait_until(std::nullopt);
  return status && *status && (*status)->success();
}

}  // namespace

std::chrono::nanoseconds reconnect_backoff(std::uint32_t n) {
  return std::chrono::seconds(1LL << std::min<std::uint32_t>(n, 4));
}

fs::path part_file_path(const fs::path& camera_file, std::uint32_t n) {
  if (n == 0) return camera_file;
  const std::string text = camera_file.string();
  const auto dot = text.rfind('.');
  if (dot == std::string::npos) return text + ".part" + std::to_string(n);
  return text.substr(0, dot) + ".part" + std::to_string(n) + text.substr(dot);
}

fs::path joined_output_path(const fs::path& camera_file) {
  return part_file_path(camera_file, JOINED_PART);
}

fs::path concat_list_path(const fs::path& camera_file) {
  fs::path list = camera_file;
  return list.replace_extension("parts.txt");
}

std::vector<std::string> part_paths(const std::vector<std::string>& arguments,
                                    const fs::path& camera_file, std::uint32_t n) {
  const std::string camera_text = camera_file.string();
  const std::string part_text = part_file_path(camera_file, n).string();
  std::vector<std::string> out = arguments;
  for (std::string& argument : out) {
    if (argument == camera_text) argument = part_text;
  }
  return out;
}

std::string build_concat_list(const std::vector<fs::path>& parts) {
  std::string text;
  for (const fs::path& part : parts) {
    text += "file '";
    for (char c : part.string()) {
      if (c == '\'') {
        text += "'\\''";
      } else {
        text += c;
      }
    }
    text += "'\n";
  }
  return text;
}

std::vector<std::string> build_concat_args(const fs::path& list_path, const fs::path& output_path) {
  return {"-hide_banner", "-loglevel",
          "error",        "-xerror",
          "-f",           "concat",
          "-safe",        "0",
          "-i",           list_path.string(),
          "-c",           "copy",
          "-y",           output_path.string()};
}

bool join_parts(const fs::path& program, const MediaProber* prober,
                const std::vector<fs::path>& parts, const fs::path& camera_file) {
  if (parts.size() < 2 || prober == nullptr) return false;
  // A restart whose FFmpeg died before writing leaves no file or an empty one.
  std::vector<fs::path> with_video;
  std::copy_if(parts.begin(), parts.end(), std::back_inserter(with_video), holds_video);
  if (with_video.empty() || (with_video.size() == 1 && with_video.front() == camera_file)) {
    return with_video.size() == 1;
  }

  std::int64_t parts_ms = 0;
  for (const fs::path& part : with_video) {
    auto info = prober->probe_media(part);
    if (!info) return false;  // a part that cannot be read: keep every file for a person to look at
    parts_ms += info->duration_ms;
  }

  fs::path joined = with_video.front();
  if (with_video.size() > 1) {
    joined = joined_output_path(camera_file);
    const fs::path list = concat_list_path(camera_file);
    if (!write_text_file(list, build_concat_list(with_video))) return false;
    const bool concatenated = run_concat(program, list, joined);
    remove_quietly(list);
    auto info = concatenated ? prober->probe_media(joined) : std::unexpected(std::string());
    const auto allowed_loss = 1000 * static_cast<std::int64_t>(with_video.size());
    if (!info || info->duration_ms < parts_ms - allowed_loss) {
      remove_quietly(joined);
      return false;
    }
  }

  std::error_code ec;
  fs::rename(joined, camera_file, ec);
  if (ec) return false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] != joined) remove_quietly(parts[i]);
  }
  return true;
}

void StopSignal::send() {
  {
    std::lock_guard lock(mutex_);
    sent_ = true;
  }
  changed_.notify_all();
}

bool StopSignal::wait_for(std::chrono::nanoseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [this] { return sent_; });
}

std::expected<void, std::string> run_recorder_supervisor(SupervisedRecorder recorder,
                                                         StopSignal& stop,
                                                         const ReconnectOptions& options,
                                                         const MediaProber* join_prober) {
  std::vector<fs::path> parts{recorder.camera_file};
  std::uint32_t failures = 0;
  auto run_start = options.clock();
  std::expected<void, std::string> result;

  for (;;) {
    auto ended = recorder.child.try_wait();
    if (!ended) return base::fail(ended.error());  // the FFmpeg goes with its handle; no join
    if (!*ended) {
      if (!stop.wait_for(options.poll)) continue;
      result = stop_ffmpeg_child(recorder.child, options.stop_limit);
      break;
    }

    failures = options.clock() - run_start < options.quick_run ? failures + 1 : 0;
    if (stop.wait_for(options.backoff(failures == 0 ? 0 : failures - 1))) break;

    const auto part = static_cast<std::uint32_t>(parts.size());
    auto restarted = spawn_recorder_process(
        recorder.program, part_paths(recorder.arguments, recorder.camera_file, part),
        recorder.log_path);
    if (restarted) {
      parts.push_back(part_file_path(recorder.camera_file, part));
      recorder.child = std::move(*restarted);
    } else {
      // The ended FFmpeg stays the child: the next look counts it again.
      if (stop.wait_for(options.backoff(failures))) break;
      ++failures;
    }
    run_start = options.clock();
  }

  join_parts(recorder.program, join_prober, parts, recorder.camera_file);
  return result;
}

}  // namespace lumetra::ffmpeg
