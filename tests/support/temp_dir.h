#pragma once
// A fresh folder per test, removed afterwards, and a data root that points
// PROGRAMDATA at it for the test's lifetime.

#include <filesystem>
#include <optional>
#include <string>

namespace lumetra::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets PROGRAMDATA to a fresh temporary folder and restores the previous value.
class ScopedProgramData {
 public:
  ScopedProgramData();
  ~ScopedProgramData();
  const std::filesystem::path& program_data() const { return dir_.path(); }
  std::filesystem::path data_root() const { return dir_.path() / "Corvantis"; }

 private:
  TempDir dir_;
  std::optional<std::string> previous_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace lumetra::testing
