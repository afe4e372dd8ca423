#include "app/app_config_local_files.h"

#include <algorithm>
#include <system_error>

#include "app/app_config_assets.h"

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

  std::error_code ec;
  const fs::path resolved = fs::canonical(candidate, ec);
  if (ec || !fs::is_regular_file(resolved, ec) || ec) return std::nullopt;
  if (!is_preview_name(resolved.filename().string())) return std::nullopt;
  const fs::path session_folder = resolved.parent_path();
  if (!is_session_folder_name(session_folder.filename().string())) return std::nullopt;

  for (const std::string& root : scope) {
    const fs::path canonical_root = fs::canonical(fs::path(root), ec);
    if (ec) continue;
    if (session_folder.parent_path() == canonical_root) return resolved;
  }
  return std::nullopt;
}

}  // namespace lumetra::app
