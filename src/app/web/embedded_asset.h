#pragma once

// One file of the built interface as the executable stores it.

#include <span>
#include <string_view>

namespace zorlan::app::web {

struct EmbeddedAsset {
  std::string_view key;    // the file's path in the built interface, with a leading "/"
  std::string_view brotli; // one brotli stream with a 22-bit window
};

// The table generated from web/dist at build time (library web_assets). Its data is the
// executable's read-only data and lives as long as the program.
std::span<const EmbeddedAsset> embedded_web_assets();

} // namespace zorlan::app::web
