#pragma once

// Helpers for the path part of a scheme request's URL.

#include <string>
#include <string_view>

namespace zorlan::app::web {

// `url_path` up to its query ("?") or fragment ("#"); shells may hand either form over.
std::string_view strip_query(std::string_view url_path);

} // namespace zorlan::app::web
