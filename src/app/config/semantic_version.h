#pragma once

#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::app::config {

// MAJOR.MINOR.PATCH with optional "-pre.release" and "+build.metadata", as Semantic
// Versioning 2.0.0 writes them.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;    // empty: none
  std::string build_metadata; // empty: none

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

core::Result<SemanticVersion> parse_semantic_version(std::string_view text);

} // namespace zorlan::app::config
