#pragma once

// The query of a sign-in callback's request target.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorlan::auth {

// Decoded (key, value) pairs in request order; keys may repeat.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// "%XX" with two hexadecimal digits becomes that byte, '+' a space; any other '%' stays as
// written. The result is read as UTF-8 with U+FFFD for invalid sequences; never fails.
std::string decode_query_component(std::string_view text);

// The pairs after the first '?': split at '&' (empty pieces dropped), then at the first '='.
QueryPairs parse_query_from_path(std::string_view target);

// The value of the first pair whose key equals `key` exactly; empty when there is none, so an
// empty value counts as absent.
std::string_view query_value(const QueryPairs& pairs, std::string_view key);

} // namespace zorlan::auth
