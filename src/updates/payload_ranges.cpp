/*
 * Parses the response headers that matter when a download is resumed and decides whether a partial
 * answer may be appended to the bytes on disk. The parsers return nothing for malformed text, and
 * partial_answer_acceptable then compares the parsed values with what was saved from the earlier
 * attempt.
 */
#include "updates/payload_ranges.h"

#include <charconv>

namespace zorlan::updates {
namespace {

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  // std::from_chars takes no plus sign, so one is removed first: "+42" gives 42, while "++42" and
  // "-1" give nothing.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping before the last character is a failure too, so "12x" is not read as 12.
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

} // namespace

bool is_visible_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> strong_etag(std::optional<std::string_view> etag_header) {
  if (!etag_header || etag_header->empty() || !is_visible_ascii(*etag_header) ||
      etag_header->front() != '"' || etag_header->back() != '"') {
    return std::nullopt;
  }
  return std::string(*etag_header);
}

std::optional<ContentRange> content_range(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (!text.starts_with(kUnit)) {
    return std::nullopt;
  }
  text.remove_prefix(kUnit.size());
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view range = text.substr(0, slash);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto start = parse_decimal(range.substr(0, dash));
  const auto end = parse_decimal(range.substr(dash + 1));
  const auto total = parse_decimal(text.substr(slash + 1));
  // The end is inclusive, so "bytes 0-499/500" passes and "bytes 0-500/500" does not.
  if (!start || !end || !total || *start > *end || *end >= *total) {
    return std::nullopt;
  }
  return ContentRange{*start, *end, *total};
}

bool partial_answer_acceptable(const PartialAnswer& answer) {
  // With 2000 bytes on disk, "bytes 2000-4999/5000" fits, and a Content-Length, if sent, must be
  // 3000. Both tags have to be present; an unknown saved total is not held against the answer.
  const ContentRange& range = answer.range;
  return answer.resume_point != 0 && range.start == answer.resume_point &&
         range.total == range.end + 1 &&
         (!answer.content_length || *answer.content_length == range.end - range.start + 1) &&
         answer.etag && answer.saved_etag && *answer.etag == *answer.saved_etag &&
         (!answer.saved_total || *answer.saved_total == range.total);
}

} // namespace zorlan::updates
