#pragma once

// Helpers for the path part of a scheme request's URL.

#include <string>
#include <string_view>

namespace zorlan::app::web {

// `url_path` up to its query ("?") or fragment ("#"); shells may hand either form over.
std::string_view strip_query(std::string_view url_path);

// Replaces each "%XX" (two hex digits) by its byte; a "%" without two hex digits stays as
// it is. The result is bytes, not necessarily valid UTF-8.
std::string percent_decode(std::string_view text);

} // namespace zorlan::app::web
