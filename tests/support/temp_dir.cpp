#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumetra::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedProgramData::ScopedProgramData() {
  if (const char* old = std::getenv("PROGRAMDATA")) previous_ = old;
  setenv("PROGRAMDATA", dir_.path().c_str(), 1);
}

ScopedProgramData::~ScopedProgramData() {
  if (previous_) {
    setenv("PROGRAMDATA", previous_->c_str(), 1);
  } else {
    unsetenv("PROGRAMDATA");
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace lumetra::testing
