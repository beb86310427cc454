#pragma once

// Builds the boxes of MP4 and QuickTime files byte by byte, for fixtures that a real encoder
// would never write.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::test {

inline std::string big_endian(std::uint64_t value, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return out;
}

// A box with a 32-bit size.
inline std::string iso_box(std::string_view type, std::string_view payload) {
  return big_endian(8 + payload.size(), 4) + std::string(type) + std::string(payload);
}

// A movie header of version 0 (32-bit duration) or 1 (64-bit duration).
inline std::string mvhd_box(int version, std::uint32_t time_scale, std::uint64_t duration) {
  std::string payload = big_endian(static_cast<std::uint64_t>(version), 1) + big_endian(0, 3);
  const int time_bytes = version == 1 ? 8 : 4;
  payload += big_endian(0, time_bytes) + big_endian(0, time_bytes); // created, modified
  payload += big_endian(time_scale, 4) + big_endian(duration, time_bytes);
  payload += std::string(80, '\0'); // rate, volume, matrix, next track: not read
  return iso_box("mvhd", payload);
}

inline std::string ftyp_box() {
  return iso_box("ftyp", "isom" + big_endian(0, 4) + "isomavc1");
}

} // namespace zorlan::test
