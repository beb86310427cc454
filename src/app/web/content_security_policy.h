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
// loopback ws origin of its device relay. A frame may hold the report frame's file and nothing
// else: a report that navigates its own frame cannot bring our page (or any other) into it.
std::string content_security_policy(std::string_view build_channel, std::string_view api_base_url,
                                    std::string_view auth_emulator_url = {},
                                    std::string_view device_relay_url = {});

// The policy of this build (its channel and back-end address are fixed when it is built).
const std::string& page_content_security_policy();

// The file that holds a report inside the report page's sandboxed frame.
inline constexpr std::string_view kReportFramePath = "/report-frame.html";
// Its policy: the report's own inline scripts and styles; pictures, media and fonts from data:
// and blob: URLs; connections to blob: and data: only; nothing else (no network at all).
inline constexpr std::string_view kReportFramePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src data: blob:; media-src data: blob:; font-src data: blob:; connect-src blob: data:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'";

// The policy of the HTML file served at `path` (a key of the embedded files, "/index.html"):
// the report frame's for its file, the page's for every other.
std::string_view content_security_policy_for(std::string_view path);

} // namespace zorlan::app::web
