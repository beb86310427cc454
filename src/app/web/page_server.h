#pragma once

// Serves the interface's page and files on the application's own scheme.

#include "app/web/embedded_assets.h"
#include "app/web/scheme_response.h"

#include <string>
#include <string_view>

namespace zorlan::app::web {

// The origin of the application's scheme, which every window's page has.
inline constexpr std::string_view kAppOrigin = "zorlan://localhost";

// The content-security policy of every page. Scripts come only from the page's own files;
// the media scheme, local files, blobs and data URLs carry images, video and fonts, and the
// back end's pet pictures arrive over https; inline
// styles stay allowed because interface libraries set them.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self'; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "img-src 'self' corvel-assets: asset: blob: data: https:; "
    "media-src 'self' corvel-assets: asset: blob: data: https:; "
    "font-src 'self' corvel-assets: asset: blob: data:; "
    "connect-src 'self' corvel-assets: asset: https: wss:; "
    "style-src 'self' 'unsafe-inline'; "
    "worker-src 'self' blob:";

// Answers a request whose URL path (after "zorlan://localhost") is `url_path`; a query or
// fragment after it is ignored. Unknown paths without a file behind them get the page, so
// the interface's own routes load it.
SchemeResponse serve_page(const EmbeddedAssets& assets, std::string_view url_path);

// `html` with the policy's meta element as the first element of its head.
std::string insert_content_security_policy(std::string_view html);

} // namespace zorlan::app::web
