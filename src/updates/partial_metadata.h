#pragma once

// "partial.json": what a half-downloaded "payload.part" was started from, so a later attempt
// can ask for the rest only when the server proves the file is the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::updates {

struct PartialMetadata {
  std::optional<std::string> etag; // strong entity tag, quotes included
  std::optional<std::uint64_t> total;
  friend bool operator==(const PartialMetadata&, const PartialMetadata&) = default;
};

// Compact JSON with both keys, null for an absent value: {"etag":"\"v1\"","total":5000}.
std::string write_partial_metadata(const PartialMetadata& metadata);

// The record, or nothing when the text is not one (a repeated key, a wrong type, a negative
// or fractional total, trailing text). Missing keys are absent; other keys are skipped.
std::optional<PartialMetadata> read_partial_metadata(std::string_view text);

} // namespace zorlan::updates
