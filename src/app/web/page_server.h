#pragma once

// Serves the interface's page and files on the application's own scheme.

#include "app/web/embedded_assets.h"
#include "app/web/scheme_response.h"

#include <string>
#include <string_view>

namespace zorlan::app::web {

// The origin of the application's scheme, which every window's page has.
inline constexpr std::string_view kAppOrigin = "zorlan://localhost";


// Answers a request whose URL path (after "zorlan://localhost") is `url_path`; a query or
// fragment after it is ignored. Unknown paths without a file behind them get the page, so
// the interface's own routes load it.
SchemeResponse serve_page(const EmbeddedAssets& assets, std::string_view url_path);

// `html` with the policy's meta element (content_security_policy.h; the page's by default) as
// the first element of its head.
std::string insert_content_security_policy(std::string_view html);
std::string insert_content_security_policy(std::string_view html, std::string_view policy);

} // namespace zorlan::app::web
