/*
 * Measures memory growth from /proc/self/status: the constructor trims the heap, notes the
 * resident size and resets the peak, and above_start_mib subtracts that baseline from the later
 * peak, turning KiB into MiB.
 */
#include "support/peak_memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace lumetra::bench {
namespace {

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

}  // namespace

PeakMemory::PeakMemory() {
  malloc_trim(0);
  start_kib_ = status_kib("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMemory::above_start_mib() const {
  return (status_kib("VmHWM:") - start_kib_) / 1024.0;
}

}  // namespace lumetra::bench
