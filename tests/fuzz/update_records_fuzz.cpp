// libFuzzer target: the updater's readers of what a server or a cache folder hands it. The
// first byte picks the reader: "partial.json", a Content-Range value, a minisign public key
// file or a minisign signature file. None may crash, and what one accepts must hold.

#include "updates/minisign.h"
#include "updates/partial_metadata.h"
#include "updates/payload_ranges.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorlan::updates;
  if (size == 0) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
  case 0:
    // What reads back must write back to a text that reads back the same.
    if (const auto metadata = read_partial_metadata(text)) {
      if (read_partial_metadata(write_partial_metadata(*metadata)) != metadata) {
        std::abort();
      }
    }
    break;
  case 1:
    if (const auto range = content_range(text)) {
      if (range->start > range->end || range->end >= range->total) {
        std::abort();
      }
    }
    break;
  case 2:
    (void)parse_minisign_public_key(text);
    break;
  default:
    if (const auto signature = parse_minisign_signature(text)) {
      (void)minisign_signature_valid("payload", *signature, MinisignPublicKey{});
    }
    break;
  }
  return 0;
}
