#pragma once

// Lookup of the interface's files by exact key, decompressing one file per call.

#include "app/web/embedded_asset.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorlan::app::web {

class EmbeddedAssets {
public:
  // Indexes `table` without copying its bytes; the table must outlive this object.
  explicit EmbeddedAssets(std::span<const EmbeddedAsset> table);

  // The plain bytes stored under `key`, or nothing when the key is absent or its stream does
  // not decode.
  std::optional<std::string> lookup(std::string_view key) const;

private:
  // A hash index gives the constant-time lookup by exact key; building it once per table (a
  // few dozen entries) is cheaper than generating a perfect hash at build time.
  std::unordered_map<std::string_view, std::string_view> index_;
};

// Decodes one complete brotli stream; nothing when it is corrupt, truncated or followed by
// extra bytes.
std::optional<std::string> brotli_decode(std::string_view stream);

} // namespace zorlan::app::web
