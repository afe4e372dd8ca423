#pragma once
// Little-endian integers as the binary workbook formats store them (the
// compound file, BIFF records, XLSB records), read byte by byte so that any
// alignment is fine.

#include <cstdint>

namespace lumetra::sheets {

inline std::uint16_t le_u16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t le_u32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

}  // namespace lumetra::sheets
