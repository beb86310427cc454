/*
 * Splits a request target's query into decoded pairs and finds values in them. The raw text is cut
 * first and each piece decoded afterwards, so an escaped "%26" or "%3D" stays inside its key or
 * value instead of acting as a separator.
 */
#include "auth/callback_query.h"

#include "core/text.h"

#include <algorithm>

namespace zorlan::auth {

std::string decode_query_component(std::string_view text) {
  // '+' is a space in a query; an escaped one ("%2B") is decoded after this, so it stays '+'.
  std::string spaced(text);
  std::ranges::replace(spaced, '+', ' ');
  return core::utf8_lossy(core::percent_decode(spaced));
}

QueryPairs parse_query_from_path(std::string_view target) {
  QueryPairs pairs;
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) {
    return pairs;
  }
  std::string_view rest = target.substr(question + 1);
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      if (equals == std::string_view::npos) {
        pairs.emplace_back(decode_query_component(piece), std::string());
      } else {
        // Only the first '=' separates: "a=b=c" gives key "a" and value "b=c".
        pairs.emplace_back(decode_query_component(piece.substr(0, equals)),
                           decode_query_component(piece.substr(equals + 1)));
      }
    }
    if (amp == std::string_view::npos) {
      break;
    }
    rest = rest.substr(amp + 1);
  }
  return pairs;
}

// The view points into `pairs`, so it must not outlive them or any change to them.
std::string_view query_value(const QueryPairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) {
      return v;
    }
  }
  return {};
}

} // namespace zorlan::auth
