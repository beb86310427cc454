/*
 * Names a cache entry by hashing its five strings as a JSON array, whose quoting keeps neighbours
 * apart: "1.2","3" and "1.","23" give different names.
 */
#include "updates/cache_key.h"

#include "core/digest.h"
#include "core/json_writer.h"

namespace zorlan::updates {

std::string cache_key(std::string_view version, std::string_view target,
                      std::string_view signature, std::string_view public_key) {
  std::string array;
  core::json::Writer writer(array, core::json::Style::Compact);
  writer.begin_array();
  for (const std::string_view item : {version, target, kCacheKeyArch, signature, public_key}) {
    writer.string(item);
  }
  writer.end_array();
  return core::sha256_hex(array);
}

} // namespace zorlan::updates
