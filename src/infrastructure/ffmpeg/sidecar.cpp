/*
 * Builds an ordered list of places where a shipped tool may sit, takes the first that is a regular
 * file, and otherwise walks a colon-separated search path. The two-argument resolve_sidecar
 * collects the running program's path and PATH from the process and passes them to the
 * three-argument one. That one takes both from its arguments, so it can be run with chosen values.
 * Nothing is cached: each call looks at the file system again.
 */
#include "infrastructure/ffmpeg/sidecar.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/executable_path.h"

namespace lumetra::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Links are followed; an entry whose attributes cannot be read counts as absent.
bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && !error;
}

std::string default_search_path() {
  // With a null buffer confstr only reports the size it needs, terminating zero included; 0 means
  // the system has no value.
  const size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/bin:/bin";
  std::string text(size, '\0');
  ::confstr(_CS_PATH, text.data(), size);
  // The reported size counts the terminating zero, which would otherwise become part of the last
  // folder's name.
  text.resize(size - 1);
  return text;
}

// Only absolute folders are searched: an empty or relative PATH entry would
// run whatever lies in the current folder under the tool's name.
std::optional<fs::path> find_on_path(std::string_view name, const std::string& search_path) {
  size_t start = 0;
  // The test is <= so that an empty entry after a last colon is still visited. "/a:/b" gives the
  // entries at 0 and 3, then start becomes 6, past the size of 5, and the loop ends.
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    const fs::path folder(search_path.substr(start, end - start));
    if (folder.is_absolute()) {
      fs::path candidate = folder / fs::path(name);
      if (is_existing_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> sidecar_candidates(const fs::path& resource_folder, std::string_view name,
                                         const std::optional<fs::path>& executable) {
  const std::string triple_name = std::string(name) + "-" + std::string(SIDECAR_TARGET_TRIPLE);
  const std::string plain_name(name);
  // The list holds at least these three paths, which lets resolve_sidecar use front() without a
  // test.
  std::vector<fs::path> candidates{
      resource_folder / "binaries" / triple_name,
      resource_folder / triple_name,
      resource_folder / plain_name,
  };
  if (executable && executable->has_parent_path()) {
    const fs::path folder = executable->parent_path();
    candidates.push_back(folder / plain_name);
    candidates.push_back(folder / triple_name);
  }
  return candidates;
}

fs::path resolve_sidecar(const fs::path& resource_folder, std::string_view name,
                         const SidecarSearch& search) {
  const std::vector<fs::path> candidates =
      sidecar_candidates(resource_folder, name, search.executable);
  for (const fs::path& candidate : candidates) {
    if (is_existing_file(candidate)) return candidate;
  }
  // Only an unset variable selects the default; a PATH that is set but empty stays empty and finds
  // nothing.
  const std::string search_path = search.path_variable.value_or(default_search_path());
  if (auto found = find_on_path(name, search_path)) return *found;
  return candidates.front();
}

fs::path resolve_sidecar(const fs::path& resource_folder, std::string_view name) {
  SidecarSearch search;
  search.executable = platform::current_executable_path();
  if (const char* path = std::getenv("PATH")) search.path_variable = path;
  return resolve_sidecar(resource_folder, name, search);
}

}  // namespace lumetra::ffmpeg
