#include "infrastructure/ffmpeg/part_join.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/process.h"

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

bool lasts_at_least(const MediaProber& prober, const fs::path& file, std::int64_t least_ms) {
  auto info = prober.probe_media(file);
  return info && info->duration_ms > 0 && info->duration_ms >= least_ms;
}

// The number n of a file named as part n of the camera file, if it is one.
std::optional<std::uint32_t> part_number(const std::string& camera_text,
                                         const std::string& candidate_text) {
  const auto dot = camera_text.rfind('.');
  const std::string head =
      (dot == std::string::npos ? camera_text : camera_text.substr(0, dot)) + ".part";
  const std::string tail = dot == std::string::npos ? std::string() : camera_text.substr(dot);
  if (candidate_text.size() <= head.size() + tail.size() || !candidate_text.starts_with(head) ||
      !candidate_text.ends_with(tail)) {
    return std::nullopt;
  }
  const std::string_view digits(candidate_text.data() + head.size(),
                                candidate_text.size() - head.size() - tail.size());
  if (digits.front() == '0') return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (n == JOINED_PART) return std::nullopt;
  return n;
}

}  // namespace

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

std::vector<fs::path> find_part_files(const fs::path& camera_file) {
  const fs::path folder = camera_file.parent_path();
  const std::string camera_text = camera_file.string();
  std::vector<std::pair<std::uint32_t, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path candidate = folder / it->path().filename();
    if (auto n = part_number(camera_text, candidate.string()); n && *n >= 1) {
      found.emplace_back(*n, candidate);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> parts;
  parts.reserve(found.size());
  for (auto& [n, path] : found) parts.push_back(std::move(path));
  return parts;
}

bool join_parts(const fs::path& program, const MediaProber* prober,
                const std::vector<fs::path>& parts, const fs::path& camera_file) {
  if (prober == nullptr) return false;
  const fs::path joined = joined_output_path(camera_file);
  const bool leftover = holds_video(joined);
  if (parts.size() < 2 && !leftover) return false;
  // A restart whose FFmpeg died before writing leaves no file or an empty one.
  std::vector<fs::path> with_video;
  std::copy_if(parts.begin(), parts.end(), std::back_inserter(with_video), holds_video);
  if (!leftover &&
      (with_video.empty() || (with_video.size() == 1 && with_video.front() == camera_file))) {
    return with_video.size() == 1;
  }

  std::int64_t parts_ms = 0;
  for (const fs::path& part : with_video) {
    auto info = prober->probe_media(part);
    if (!info) return false;  // a part that cannot be read: keep every file for a person to look at
    parts_ms += info->duration_ms;
  }
  const std::int64_t least_ms = parts_ms - 1000 * static_cast<std::int64_t>(with_video.size());

  fs::path source;
  if (leftover && lasts_at_least(*prober, joined, least_ms)) {
    source = joined;
  } else {
    remove_quietly(joined);  // unchecked: a concat that was cut short
    if (with_video.empty()) return false;
    if (with_video.size() == 1 && with_video.front() == camera_file) return true;
    source = with_video.front();
    if (with_video.size() > 1) {
      source = joined;
      const fs::path list = concat_list_path(camera_file);
      if (!write_text_file(list, build_concat_list(with_video))) return false;
      const bool concatenated = run_concat(program, list, joined);
      remove_quietly(list);
      if (!concatenated || !lasts_at_least(*prober, joined, least_ms)) {
        remove_quietly(joined);
        return false;
      }
    }
  }

  // The parts go before the rename. Should the program die in between, the
  // checked joined output is left beside part 0 and the next join takes it as
  // it is; the other order would leave a joined camera file beside its parts,
  // and the next join would add them a second time.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] != source) remove_quietly(parts[i]);
  }
  std::error_code ec;
  fs::rename(source, camera_file, ec);
  return !ec;
}

bool join_leftover_parts(const fs::path& program, const MediaProber* prober,
                         const fs::path& camera_file) {
  std::vector<fs::path> parts{camera_file};
  std::vector<fs::path> found = find_part_files(camera_file);
  parts.insert(parts.end(), found.begin(), found.end());
  return join_parts(program, prober, parts, camera_file);
}

}  // namespace lumetra::ffmpeg
