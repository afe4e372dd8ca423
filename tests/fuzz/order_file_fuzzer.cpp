// Fuzz target: one order file of the format named by FUZZ_EXTENSION, read and
// mapped to orders exactly as the import does it. The readers take paths, so
// each input is written to a file in a folder of this process's own.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "application/orders/columns.h"
#include "application/orders/file.h"

#ifndef FUZZ_EXTENSION
#error "FUZZ_EXTENSION names the extension of the files this target reads"
#endif

namespace {

// The folder of this process's input file, removed when the process ends.
struct InputFolder {
  std::filesystem::path dir;
  std::filesystem::path file;
  InputFolder() {
    std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    dir = base / ("lumetra-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    file = dir / (std::string("input") + FUZZ_EXTENSION);
  }
  ~InputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const InputFolder folder;
  const auto& path = folder.file;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  lumetra::application::OrderMapper mapper;
  if (lumetra::application::read_order_rows(path, mapper)) {
    auto parsed = std::move(mapper).finish();
    (void)parsed;
  }
  return 0;
}
