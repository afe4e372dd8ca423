#pragma once
// Free space of the volume that holds a folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace lumetra::platform {

inline constexpr const char* FREE_SPACE_ERROR = "could not read free disk space";

// Bytes available to the calling user (quotas and root reserve honoured) on the
// volume of `folder`; fails with FREE_SPACE_ERROR for any reason.
std::expected<std::uint64_t, std::string> query_free_disk_space(
    const std::filesystem::path& folder);

}  // namespace lumetra::platform
