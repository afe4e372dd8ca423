#include "platform/storage_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace lumetra::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonical_of(const fs::path& path) {
  // realpath(3) answers the path the kernel resolved: absolute, links followed.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::nullopt;
  return fs::path(resolved.get());
}

bool exists_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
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

bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto path_it = path.begin();
  for (const auto& part : prefix) {
    if (part.empty()) continue;
    while (path_it != path.end() && path_it->empty()) ++path_it;
    if (path_it == path.end() || *path_it != part) return false;
    ++path_it;
  }
  return true;
}

}  // namespace

std::expected<fs::path, StoragePathError> resolve_inside_root(const fs::path& root,
                                                              const fs::path& candidate) {
  const auto outside = std::unexpected(StoragePathError::OutsideRoot);
  if (root.empty() || candidate.empty()) return outside;
  const std::optional<fs::path> canonical_root = canonical_of(root);
  if (!canonical_root) return outside;

  // Find the deepest existing ancestor (the candidate itself included).
  const std::vector<fs::path> parts = components_of(candidate);
  size_t existing = parts.size();
  while (existing > 0 && !exists_following_links(join(parts, existing))) --existing;
  if (existing == 0) return outside;

  std::optional<fs::path> resolved = canonical_of(join(parts, existing));
  if (!resolved) return outside;

  // The part that does not exist yet is applied by text only.
  for (size_t i = existing; i < parts.size(); ++i) {
    const fs::path& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved->has_relative_path()) return outside;  // nothing left above "/"
      *resolved = resolved->parent_path();
      continue;
    }
    if (part.has_root_name() || part.has_root_directory()) return outside;
    *resolved /= part;
  }

  if (!starts_with_components(*resolved, *canonical_root)) return outside;
  return *resolved;
}

}  // namespace lumetra::platform
