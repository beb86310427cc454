#pragma once

// The content-security policy every page carries, built from the interface's build settings.

#include <string>
#include <string_view>

namespace zorlan::app::web {

// The back-end origin that a development build may also connect to: the loopback origin of
// `api_base_url` (the local back end's address when it is empty). Empty for a production build
// ("prod") and for an address that is not plain HTTP on a loopback host: https is allowed
// anyway, and nothing else is.
std::string development_backend_origin(std::string_view build_channel,
                                       std::string_view api_base_url);

// Scripts come only from the page's own files; the media scheme, local files, blobs and data
// URLs carry images, video and fonts, and the back end's pictures arrive over https; inline
// styles stay allowed because interface libraries set them. Connections go to the page's own
// schemes and to https and wss, plus the development back end's origin where there is one.
std::string content_security_policy(std::string_view build_channel, std::string_view api_base_url);

// The policy of this build (its channel and back-end address are fixed when it is built).
const std::string& page_content_security_policy();

} // namespace zorlan::app::web
