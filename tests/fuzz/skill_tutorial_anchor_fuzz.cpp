// libFuzzer target: the skill tutorial's anchor reader must answer an anchor or a read error for
// any JSON the main page sends, never crash, and never accept an anchor without its four
// coordinates as numbers.

#include "core/json.h"
#include "core/json_read.h"
#include "skills/skill_tutorial/presentation_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
namespace json = zorlan::core::json;

void require_coordinates(const json::Value& v) {
  constexpr std::array<std::string_view, 4> kKeys = {"clientX", "clientY", "viewportWidth",
                                                     "viewportHeight"};
  if (v.is_array()) {
    if (v.as_array().size() != 5) {
      std::abort();
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (!v.as_array()[i].is_number()) {
        std::abort();
      }
    }
    return;
  }
  for (std::string_view key : kKeys) {
    const json::Value* field = v.is_object() ? v.find(key) : nullptr;
    if (field == nullptr || !field->is_number()) {
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) {
    return 0;
  }
  try {
    zorlan::skills::read_skill_tutorial_anchor(*value);
    require_coordinates(*value);
  } catch (const json::ReadError&) {
  }
  return 0;
}
