/*
 * Builds the content-security policy text and picks the policy for a served HTML path. Each
 * build-time address is reduced to a bare loopback origin or to an empty string, and the non-empty
 * ones extend the connect sources, with the back end's also extending the image sources. On the
 * "prod" channel every address becomes empty, so no loopback source is added. The page policy is
 * assembled once and then reused.
 */
#include "app/web/content_security_policy.h"

#include "app/web/page_server.h"

#include "core/text.h"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

namespace zorlan::app::web {
namespace {

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") {
    return true;
  }
  return host.starts_with("127.") &&
         host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The origin of `url` when it starts with `scheme` and names a loopback host; empty otherwise.
std::string loopback_origin(std::string_view build_channel, std::string_view scheme,
                            std::string_view url) {
  if (build_channel == "prod") {
    return {};
  }
  const std::string lower = core::ascii_lowercase(core::trim_white_space(url));
  if (!std::string_view(lower).starts_with(scheme)) {
    return {};
  }
  const std::string_view rest = std::string_view(lower).substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // With user information the text before the last colon is not the host: "localhost:1@other"
  // would be read as "localhost" although the URL names "other".
  if (authority.empty() || authority.find('@') != std::string_view::npos) {
    return {};
  }
  // The host is everything before the port (an IPv6 literal keeps its brackets).
  const std::size_t port_colon =
      authority.starts_with('[') ? authority.find("]:") + 1 : authority.rfind(':');
  // For "[::1]:3000" the "]:" is found at 4, so the cut at 5 leaves "[::1]". Without a port the
  // position is 0 for a bracketed literal (npos + 1 wraps round) or npos otherwise, and the whole
  // authority is the host.
  const std::string_view host = port_colon == 0 || port_colon == std::string_view::npos
                                    ? authority
                                    : authority.substr(0, port_colon);
  if (!is_loopback_host(host)) {
    return {};
  }
  return std::string(scheme) + std::string(authority);
}

} // namespace

std::string development_loopback_origin(std::string_view build_channel, std::string_view url) {
  return loopback_origin(build_channel, "http://", url);
}

std::string development_loopback_socket_origin(std::string_view build_channel,
                                               std::string_view url) {
  return loopback_origin(build_channel, "ws://", url);
}

std::string content_security_policy(std::string_view build_channel, std::string_view api_base_url,
                                    std::string_view auth_emulator_url,
                                    std::string_view device_relay_url) {
  std::vector<std::string> origins;
  auto add = [&](std::string origin) {
    if (!origin.empty() && std::ranges::find(origins, origin) == origins.end()) {
      origins.push_back(std::move(origin));
    }
  };
  for (std::string_view url : {api_base_url, auth_emulator_url}) {
    add(development_loopback_origin(build_channel, url));
  }
  add(development_loopback_socket_origin(build_channel, device_relay_url));
  std::string extra;
  for (const std::string& origin : origins) {
    // Each origin brings its own leading space, so the text can follow "wss:" directly and leaves
    // nothing behind when there are no origins.
    extra += " " + origin;
  }
  // Pictures the local back end serves itself (a companion it adds to the catalogue).
  const std::string backend_origin = development_loopback_origin(build_channel, api_base_url);
  const std::string backend_images = backend_origin.empty() ? "" : " " + backend_origin;
  // The placeholders are filled by position, in img-src, connect-src and frame-src, so moving a
  // directive means moving its argument too.
  return fmt::format("default-src 'self'; "
                     "script-src 'self'; "
                     "object-src 'none'; "
                     "base-uri 'none'; "
                     "img-src 'self' corvel-assets: asset: blob: data: https:{}; "
                     "media-src 'self' corvel-assets: asset: blob: data: https:; "
                     "font-src 'self' corvel-assets: asset: blob: data:; "
                     "connect-src 'self' corvel-assets: asset: https: wss:{}; "
                     "style-src 'self' 'unsafe-inline'; "
                     "worker-src 'self' blob:; "
                     "frame-src {}{}",
                     backend_images, extra, kAppOrigin, kReportFramePath);
}

const std::string& page_content_security_policy() {
  // Being static, the string outlives every call, which the view returned by
  // content_security_policy_for relies on.
  static const std::string policy =
      content_security_policy(ZORLAN_BUILD_CHANNEL, ZORLAN_API_BASE_URL, ZORLAN_AUTH_EMULATOR_URL,
                              ZORLAN_DEVICE_RELAY_URL);
  return policy;
}

std::string_view content_security_policy_for(std::string_view path) {
  return path == kReportFramePath ? kReportFramePolicy
                                  : std::string_view(page_content_security_policy());
}

} // namespace zorlan::app::web
