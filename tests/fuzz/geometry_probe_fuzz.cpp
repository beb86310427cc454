// libFuzzer target: the pet surface geometry probe reader must answer a probe or a read error
// for any JSON the pet page sends, never crash, and a probe it reads must pass or fail the range
// rules without crashing either.

#include "core/json.h"
#include "core/json_read.h"
#include "windows/pet_surface_geometry_probe.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = zorlan::core::json;
  namespace probe = zorlan::windows::pet_surface_geometry;
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) {
    return 0;
  }
  try {
    (void)probe::valid_probe(probe::read_probe(*value));
  } catch (const json::ReadError&) {
  }
  return 0;
}
