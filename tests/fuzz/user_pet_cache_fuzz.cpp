// libFuzzer target: the per-account pet cache reader must answer a cache or an error for any
// bytes, never crash, and read its own output back to the same cache.

#include "pets/user_pet_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cache = zorlan::pets::read_user_pet_cache_text(text);
  if (!cache) {
    return 0;
  }
  const std::string written = zorlan::pets::user_pet_cache_file_text(*cache);
  auto again = zorlan::pets::read_user_pet_cache_text(written);
  if (!again || zorlan::pets::user_pet_cache_file_text(*again) != written) {
    std::abort();
  }
  return 0;
}
