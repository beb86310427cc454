#pragma once

// Which addresses the asset cache may download from. The interface names the URL, so without
// a rule any page script could make the application fetch from anywhere (internal addresses
// included) and write what it got into the pet's folders: only https to the configured hosts,
// and the local back end's loopback origin in development and test builds.

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets {

inline constexpr std::uint64_t kDefaultMaxDownloadBytes = 256ULL * 1024 * 1024;

struct DownloadPolicy {
  // Host names (lower case, no port) that may be reached over https on any port.
  std::vector<std::string> https_hosts;
  // Exact origins ("http://127.0.0.1:8080") that may be reached over plain http; only a
  // development or test build has any.
  std::vector<std::string> loopback_origins;
  std::uint64_t max_bytes = kDefaultMaxDownloadBytes;
  std::chrono::milliseconds connect_timeout{10'000};
  // Covers the whole download, redirects included.
  std::chrono::milliseconds total_timeout{120'000};
  // 0: redirects are not followed; a redirect answer fails like any other non-2xx status.
  int max_redirects = 5;
  // A transfer slower than this many bytes a second for `low_speed_time` is ended, so a
  // server that trickles cannot keep a download (and its folder lock) for the whole time-out.
  long low_speed_bytes_per_second = 1024;
  std::chrono::seconds low_speed_time{30};
};

// An address taken apart as libcurl itself reads it, so a check and the transfer can never
// disagree about the host. Scheme and host are in lower case.
struct UrlParts {
  std::string scheme;
  std::string host;
  std::optional<std::string> port; // as written; none when the URL names none
  bool has_credentials = false;    // a user name, password or login options
};

// An absolute URL with a host taken apart, or why the text is not one.
core::Result<UrlParts> parse_absolute_url(std::string_view text);

// Why `url` may not be fetched under `policy`, or nothing when it may. Refused: anything that
// does not parse as an absolute URL, user names or passwords in it, schemes other than https
// (http only for a listed loopback origin), and hosts not listed.
std::optional<std::string> refuse_download_url(const DownloadPolicy& policy, std::string_view url);

// The loopback origin ("http://127.0.0.1:8080") of a back-end address, or nothing when it is
// not a plain-http loopback address or the build channel is "prod".
std::optional<std::string> development_loopback_origin(std::string_view build_channel,
                                                       std::string_view url);

// The policy of this build: the https hosts configured at build time and the back end's own
// host when it is https; in a build of any channel but "prod", also the local back end's
// loopback origin.
const DownloadPolicy& build_download_policy();

// The same from explicit settings, for tests. `asset_hosts` lists host names separated by
// commas, semicolons or white space.
DownloadPolicy make_download_policy(std::string_view build_channel, std::string_view api_base_url,
                                    std::string_view asset_hosts);

} // namespace zorlan::pet_assets
