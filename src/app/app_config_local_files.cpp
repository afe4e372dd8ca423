#include "app/app_config_local_files.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "app/app_config_assets.h"
#include "platform/storage_path.h"

namespace lumetra::app {

namespace {

namespace fs = std::filesystem;

// Session folders are named by the session's UUID in canonical lower-case text.
bool is_session_folder_name(const std::string& name) {
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool is_preview_name(const std::string& name) {
  return std::find(std::begin(PREVIEW_FILE_NAMES), std::end(PREVIEW_FILE_NAMES), name) !=
         std::end(PREVIEW_FILE_NAMES);
}

}  // namespace

std::optional<fs::path> resolve_local_file_request(const std::vector<std::string>& scope,
                                                   std::string_view request_path) {
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  const auto decoded = percent_decode(request_path);
  if (!decoded || decoded->empty()) return std::nullopt;
  const fs::path candidate(*decoded);
  if (!candidate.is_absolute()) return std::nullopt;

  for (const std::string& root : scope) {
    const auto resolved = platform::resolve_inside_root(root, candidate);
    if (!resolved) continue;
    std::error_code ec;
    // The containment check resolves the links of the part that exists; the
    // preview itself must exist and be a plain file, not a link to another.
    if (!fs::is_regular_file(fs::symlink_status(*resolved, ec)) || ec) continue;
    const std::optional<fs::path> canonical_root = platform::canonical_path(root);
    if (!canonical_root) continue;
    const fs::path inside = resolved->lexically_relative(*canonical_root);
    const auto depth = std::distance(inside.begin(), inside.end());
    if (depth != 2 || !is_session_folder_name(inside.begin()->string()) ||
        !is_preview_name(resolved->filename().string())) {
      continue;
    }
    return *resolved;
  }
  return std::nullopt;
}

}  // namespace lumetra::app
