// Coverage for libFuzzer from code that g++ instrumented. g++ calls
// __sanitizer_cov_trace_pc at every basic block, which libFuzzer 14 no
// longer accepts; here each call counts in an 8-bit counter chosen by the
// calling address, and the counters are handed to libFuzzer as if the
// compiler had laid them out. The link lets these definitions win over the
// engine's (--allow-multiple-definition, ours first).

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t SLOTS = std::size_t{1} << 16;
alignas(64) std::uint8_t counters[SLOTS];
std::uintptr_t pc_table[2 * SLOTS];  // (pc, flags) per counter, as libFuzzer expects

}  // namespace

extern "C" {
void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
void __sanitizer_cov_pcs_init(const std::uintptr_t* start, const std::uintptr_t* stop);

__attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::uint8_t& counter = counters[(pc ^ (pc >> 15)) & (SLOTS - 1)];
  counter = static_cast<std::uint8_t>(counter + 1);
}

// Comparisons of floating-point values carry nothing libFuzzer could use.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}
}

__attribute__((constructor)) static void register_counters() {
  for (std::size_t i = 0; i < SLOTS; ++i) pc_table[2 * i] = i + 1;
  __sanitizer_cov_8bit_counters_init(counters, counters + SLOTS);
  __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * SLOTS);
}
