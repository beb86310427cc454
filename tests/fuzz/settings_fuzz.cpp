// libFuzzer target: the settings file reader must answer settings or an error for any bytes,
// never crash, and read the file it writes back to the same file.

#include "app/settings_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = zorlan::app::parse_settings(text);
  if (!settings) {
    return 0;
  }
  const std::string written = zorlan::app::serialize_settings_file(*settings);
  auto again = zorlan::app::parse_settings(written);
  if (!again || zorlan::app::serialize_settings_file(*again) != written) {
    std::abort();
  }
  return 0;
}
