#pragma once
// What the settings commands decide about a settings document beyond its
// validation: whether the saved file differs from the running snapshot,
// whether a change of storage root would strand recordings, who may read the
// running settings and how they see camera passwords.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "state/app_state.h"
#include "state/settings_model.h"

namespace lumetra::application {

inline constexpr std::string_view ROOTS_IN_USE_MESSAGE =
    "Không thể đổi thư mục khi còn video cục bộ hoặc source đang chờ xử lý. Hãy migrate/backup "
    "dữ liệu trước.";

// False exactly when every field is equal. Texts compare exactly; the two
// storage roots compare as paths, component by component, so a trailing or
// doubled separator and "/" in place of "\" make no difference ("." and ".."
// are components like any other).
bool settings_differ(const state::AppSettings& saved, const state::AppSettings& running);

// True when the video root changes while a final video is stored locally, or
// else the temporary root changes while camera files still wait for a merge.
bool storage_roots_change_blocked(const state::AppSettings& current, const state::AppSettings& next,
                                  std::int64_t local_videos, std::int64_t pending_sources);

// Sessions whose final video is kept locally, and sessions whose camera files
// wait under the temporary root for a merge or a retry; the storage text when
// the database cannot be read.
std::expected<std::int64_t, std::string> count_local_final_videos(const db::Pool& pool);
std::expected<std::int64_t, std::string> count_pending_camera_sources(const db::Pool& pool);

// A copy in which every RTSP camera address has its password masked
// (base::mask_url_password).
state::AppSettings mask_camera_passwords(state::AppSettings settings);

}  // namespace lumetra::application
