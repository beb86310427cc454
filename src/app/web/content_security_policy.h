#pragma once

// The content-security policy every page carries, built from the interface's build settings.

#include <string>
#include <string_view>

namespace zorlan::app::web {

// The origin of `url` when a development build may connect to it: plain HTTP on a loopback host.
// Empty for a production build ("prod") and for any other address: https is allowed anyway, and
// nothing else is.
std::string development_loopback_origin(std::string_view build_channel, std::string_view url);

// The same for a plain WebSocket address ("ws://" on a loopback host): the local device relay.
std::string development_loopback_socket_origin(std::string_view build_channel,
                                               std::string_view url);

// Scripts come only from the page's own files; the media scheme, local files, blobs and data
// URLs carry images, video and fonts, and the back end's pictures arrive over https; inline
// styles stay allowed because interface libraries set them. Connections go to the page's own
// schemes and to https and wss; a development build adds the loopback origins of its back end
// and of its identity service emulator (a build for the local services names both), and the
// loopback ws origin of its device relay.
std::string content_security_policy(std::string_view build_channel, std::string_view api_base_url,
                                    std::string_view auth_emulator_url = {},
                                    std::string_view device_relay_url = {});

// The policy of this build (its channel and back-end address are fixed when it is built).
const std::string& page_content_security_policy();

} // namespace zorlan::app::web
