#pragma once
// Replacing a file so that a power cut leaves either the old or the new
// content, never a partial file: write a temporary file, flush it to the disk,
// rename(2) it over the target, flush the folder so the rename itself is durable.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>

#include "base/io_error.h"

namespace lumetra::platform {

// Writes `bytes` to `temp_path` (created or truncated, then given `mode`),
// fsyncs it, renames it over `target` and fsyncs the target's folder. Until the
// rename succeeds `target` is untouched; a temporary file left by a failed
// rename is overwritten by the next call.
std::expected<void, base::IoError> write_file_atomically(const std::filesystem::path& target,
                                                         const std::filesystem::path& temp_path,
                                                         std::string_view bytes, mode_t mode);

// Moves `from` over `to` in one step (replacing an existing `to`), then fsyncs
// the destination folder. Call sync_file on `from` first when its content was
// just written.
std::expected<void, base::IoError> replace_file(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

// Flushes an existing file's content to the disk.
std::expected<void, base::IoError> sync_file(const std::filesystem::path& path);

// Flushes a folder's entries (new, renamed or removed names) to the disk.
std::expected<void, base::IoError> sync_directory(const std::filesystem::path& folder);

}  // namespace lumetra::platform
