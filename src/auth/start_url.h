#pragma once

// The back end's sign-in start pages: an absolute address with the command's query appended.

#include "core/http_client.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

// `url` with `pairs` form-encoded after any query it already has; nullopt when `url` is not a
// valid absolute address, or not https. Plain http is allowed only to a loopback host, and only
// when `allow_loopback_http` (development builds, which talk to the local back end).
std::optional<std::string> append_start_query(std::string_view url, core::FormFields pairs,
                                              bool allow_loopback_http);

// `url` without every trailing '/' (white space stays).
std::string_view strip_trailing_slashes(std::string_view url);

} // namespace zorlan::auth
