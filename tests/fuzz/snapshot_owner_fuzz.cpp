// libFuzzer target: the snapshot lease owner reader must take exactly the three lease names and
// refuse every other JSON value with a read error, never crash.

#include "core/json.h"
#include "core/json_read.h"
#include "windows/pet_snapshot_commands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = zorlan::core::json;
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) {
    return 0;
  }
  try {
    zorlan::windows::read_lease_owner(*value);
  } catch (const json::ReadError&) {
    return 0;
  }
  const std::string& name = value->as_string();
  if (name != "skill-menu" && name != "video-handoff" && name != "geometry") {
    std::abort();
  }
  return 0;
}
