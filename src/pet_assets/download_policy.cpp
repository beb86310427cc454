/*
 * Decides which addresses a download may reach, with libcurl's own parser taking each URL apart.
 * make_download_policy turns build settings into lists of hosts and origins, and
 * refuse_download_url looks a URL up in them by exact text. The lists built here and the parsed
 * URLs are both in lower case, which is what lets plain comparison work.
 */
#include "pet_assets/download_policy.h"

#include "core/text.h"

#include <algorithm>
#include <curl/curl.h>
#include <fmt/format.h>
#include <memory>

namespace zorlan::pet_assets {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// libcurl allocates the strings curl_url_get returns, so they have to go back through curl_free,
// not delete.
struct PartDeleter {
  void operator()(char* part) const { curl_free(part); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A part the URL lacks comes back as nothing. Flags of 0 leave default ports unfilled, so an https
// URL without a written port has no port here.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) {
    return std::nullopt;
  }
  std::unique_ptr<char, PartDeleter> owned(raw);
  return std::string(raw);
}

std::optional<UrlParts> parse_url(std::string_view text) {
  auto parts = parse_absolute_url(text);
  return parts ? std::optional<UrlParts>(std::move(parts).value()) : std::nullopt;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") {
    return true;
  }
  return host.starts_with("127.") &&
         host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Neighbouring separators give empty items, which are dropped. For "A, b" the comma at 1 ends "A",
// stored as "a"; the space at 2 gives an empty item; "b" at 3 runs to the end and stops the loop.
std::vector<std::string> split_hosts(std::string_view list) {
  std::vector<std::string> hosts;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = list.find_first_of(",; \t\r\n", at);
    const std::string_view item = list.substr(at, end == std::string_view::npos ? end : end - at);
    if (!item.empty()) {
      hosts.push_back(core::ascii_lowercase(item));
    }
    if (end == std::string_view::npos) {
      break;
    }
    at = end + 1;
  }
  return hosts;
}

} // namespace

core::Result<UrlParts> parse_absolute_url(std::string_view text) {
  // The length 5 is needed because the set starts with a zero byte, and without it the view would
  // be empty. A zero byte in the address must be caught here, since c_str() below would make
  // libcurl read a shorter address than the caller passed.
  if (text.find_first_of(std::string_view("\0\r\n\t ", 5)) != std::string_view::npos) {
    return core::err("white space or control characters in the address");
  }
  UrlHandle url(curl_url());
  if (!url) {
    return core::err("out of memory");
  }
  // Flags of 0 make libcurl reject a text without a scheme instead of guessing one.
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
      code != CURLUE_OK) {
    return core::err(curl_url_strerror(code));
  }
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) {
    return core::err("the address has no host");
  }
  UrlParts parts;
  parts.scheme = core::ascii_lowercase(*scheme);
  parts.host = core::ascii_lowercase(*host);
  parts.port = part(url.get(), CURLUPART_PORT);
  parts.has_credentials = part(url.get(), CURLUPART_USER).has_value() ||
                          part(url.get(), CURLUPART_PASSWORD).has_value() ||
                          part(url.get(), CURLUPART_OPTIONS).has_value();
  return parts;
}

std::optional<std::string> refuse_download_url(const DownloadPolicy& policy, std::string_view url) {
  const auto parts = parse_url(url);
  if (!parts) {
    return "the address is not an absolute URL";
  }
  if (parts->has_credentials) {
    return "the address carries credentials";
  }
  // An https address is settled inside this branch, so it can never fall through to the loopback
  // origins.
  if (parts->scheme == "https") {
    if (std::ranges::find(policy.https_hosts, parts->host) == policy.https_hosts.end()) {
      return fmt::format("the host {} is not allowed", parts->host);
    }
    return std::nullopt;
  }
  if (parts->scheme == "http" && parts->port) {
    const std::string origin = fmt::format("http://{}:{}", parts->host, *parts->port);
    if (std::ranges::find(policy.loopback_origins, origin) != policy.loopback_origins.end()) {
      return std::nullopt;
    }
  }
  return fmt::format("only https addresses are allowed, not {}", parts->scheme);
}

std::optional<std::string> development_loopback_origin(std::string_view build_channel,
                                                       std::string_view url) {
  // Checked before the address is looked at, so a "prod" build gets no plain-http origin whatever
  // its back end is.
  if (build_channel == "prod") {
    return std::nullopt;
  }
  const auto parts = parse_url(core::trim_white_space(url));
  if (!parts || parts->scheme != "http" || parts->has_credentials ||
      !is_loopback_host(parts->host)) {
    return std::nullopt;
  }
  return fmt::format("http://{}:{}", parts->host, parts->port.value_or("80"));
}

DownloadPolicy make_download_policy(std::string_view build_channel, std::string_view api_base_url,
                                    std::string_view asset_hosts) {
  DownloadPolicy policy;
  policy.https_hosts = split_hosts(asset_hosts);
  const std::string_view base = core::trim_white_space(api_base_url);
  // The host may already be in asset_hosts; a second entry changes no lookup.
  if (const auto parts = parse_url(base); parts && parts->scheme == "https") {
    policy.https_hosts.push_back(parts->host);
  }
  if (auto origin = development_loopback_origin(build_channel, base)) {
    policy.loopback_origins.push_back(std::move(*origin));
  }
  return policy;
}

const DownloadPolicy& build_download_policy() {
  // Built once, on the first call, even when several threads arrive together; the reference stays
  // good until the process exits.
  static const DownloadPolicy policy =
      make_download_policy(ZORLAN_BUILD_CHANNEL, ZORLAN_API_BASE_URL, ZORLAN_ASSET_DOWNLOAD_HOSTS);
  return policy;
}

} // namespace zorlan::pet_assets
