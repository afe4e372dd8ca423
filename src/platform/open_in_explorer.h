#pragma once
// Shows a file or a folder to the user with the desktop's default application
// (xdg-open), the way a file manager's "open" does.

#include <expected>
#include <filesystem>
#include <string>

namespace lumetra::platform {

// Starts `xdg-open` found on PATH with `path` as its one argument: no shell in
// between, standard streams, environment and working folder inherited. Returns
// as soon as the opener has started; it is not waited for, but it is reaped in
// the background when it ends, so it never stays behind as a zombie. Fails
// with the system's text when the opener cannot be started.
std::expected<void, std::string> open_in_explorer(const std::filesystem::path& path);

}  // namespace lumetra::platform
