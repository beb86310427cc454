#pragma once

// What makes a resumed payload response trustworthy: a strong entity tag to prove the file
// is unchanged, and a Content-Range that continues exactly where the bytes on disk stop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::updates {

struct ContentRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0; // inclusive
  std::uint64_t total = 0;
  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// The ETag value when it is a strong tag: visible ASCII or tabs, a double quote first and
// last (a lone quote counts). Weak tags ("W/...") and anything else: nothing.
std::optional<std::string> strong_etag(std::optional<std::string_view> etag_header);

// "bytes START-END/TOTAL" with START <= END < TOTAL; numbers are decimal with an optional "+".
std::optional<ContentRange> content_range(std::string_view text);

// A header value of visible ASCII characters and tabs only.
bool is_visible_ascii(std::string_view text);

// What a 206 answer to a resumed request is judged by.
struct PartialAnswer {
  std::uint64_t resume_point = 0; // 0 when the request was not a resume
  std::optional<std::string> saved_etag;
  std::optional<std::uint64_t> saved_total;
  ContentRange range;
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> etag; // the answer's strong tag
};

// The range continues the bytes on disk to the end of the same, unchanged payload.
bool partial_answer_acceptable(const PartialAnswer& answer);

} // namespace zorlan::updates
