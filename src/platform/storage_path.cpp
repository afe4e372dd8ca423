#include "platform/storage_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace lumetra::platform {

namespace fs = std::filesystem;

namespace {

// The entry exists, a link counting by itself: a dangling link is found here
// and then fails canonicalisation, since a write through it would create its
// target wherever that lies.
bool entry_exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The components of a path, without the empty name that a trailing separator leaves.
std::vector<fs::path> components_of(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

fs::path join(const std::vector<fs::path>& parts, size_t count) {
  fs::path joined;
  for (size_t i = 0; i < count; ++i) joined /= parts[i];
  return joined;
}

// The canonical form of the deepest existing ancestor of `candidate` with the
// rest applied by text; `climbed` tells whether a ".." of that rest was applied.
std::optional<fs::path> resolve_existing_part(const fs::path& candidate, bool& climbed) {
  // Find the deepest existing ancestor (the candidate itself included).
  const std::vector<fs::path> parts = components_of(candidate);
  size_t existing = parts.size();
  while (existing > 0 && !entry_exists(join(parts, existing))) --existing;
  if (existing == 0) return std::nullopt;

  std::optional<fs::path> resolved = canonical_path(join(parts, existing));
  if (!resolved) return std::nullopt;

  // The part that does not exist yet is applied by text only.
  climbed = false;
  for (size_t i = existing; i < parts.size(); ++i) {
    const fs::path& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved->has_relative_path()) return std::nullopt;  // nothing left above "/"
      *resolved = resolved->parent_path();
      climbed = true;
      continue;
    }
    if (part.has_root_name() || part.has_root_directory()) return std::nullopt;
    *resolved /= part;
  }
  return resolved;
}

}  // namespace

std::optional<fs::path> canonical_path(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  // realpath(3) answers the path the kernel resolved: absolute, links followed.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return fs::path(resolved.get());
}

bool is_within(const fs::path& path, const fs::path& root) {
  auto path_it = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;
    while (path_it != path.end() && path_it->empty()) ++path_it;
    if (path_it == path.end() || *path_it != part) return false;
    ++path_it;
  }
  return true;
}

std::expected<fs::path, StoragePathError> resolve_inside_root(const fs::path& root,
                                                              const fs::path& candidate) {
  const auto outside = std::unexpected(StoragePathError::OutsideRoot);
  if (root.empty() || candidate.empty()) return outside;
  const std::optional<fs::path> canonical_root = canonical_path(root);
  if (!canonical_root) return outside;

  bool climbed = false;
  std::optional<fs::path> resolved = resolve_existing_part(candidate, climbed);
  // A ".." in the missing part can lead back into folders that exist, links
  // among them: resolve the result once more. It holds no "." or ".." now.
  if (resolved && climbed) resolved = resolve_existing_part(*resolved, climbed);
  if (!resolved) return outside;

  if (!is_within(*resolved, *canonical_root)) return outside;
  return *resolved;
}

}  // namespace lumetra::platform
