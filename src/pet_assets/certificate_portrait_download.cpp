/*
 * Checks a portrait URL against one storage host, builds tight limits for a fetch from it, and
 * turns a failed transfer into a text. The check and the fetch are separate calls:
 * download_certificate_portrait passes its URL straight to download_to_memory, so the caller has
 * to run the validation itself.
 */
#include "pet_assets/certificate_portrait_download.h"

#include "core/http_client.h"
#include "pet_assets/asset_download.h"
#include "pet_assets/certificate_portrait.h"

#include <fmt/format.h>

namespace zorlan::pet_assets {

core::Result<std::string> validate_certificate_portrait_url(std::string_view url,
                                                            std::string_view storage_host) {
  auto parts = parse_absolute_url(url);
  if (!parts) {
    return core::err(fmt::format("Invalid companion portrait URL: {}", parts.error()));
  }
  // The parsed host is in lower case, so storage_host has to be given in lower case to match. A
  // URL without a port counts as 443, while a written port such as 8443 is turned down.
  const bool trusted = parts->scheme == "https" && parts->host == storage_host &&
                       parts->port.value_or("443") == "443" && !parts->has_credentials;
  if (!trusted) {
    return core::err("Companion portrait URL is not trusted");
  }
  return std::string(url);
}

DownloadPolicy certificate_portrait_policy(std::string_view storage_host) {
  DownloadPolicy policy;
  policy.https_hosts = {std::string(storage_host)};
  policy.max_bytes = kMaxCertificatePortraitBytes;
  policy.connect_timeout = std::chrono::seconds(2);
  policy.total_timeout = std::chrono::seconds(5);
  // With no redirects the transfer stays on the one listed host; a 302 ends as a failed status.
  policy.max_redirects = 0;
  return policy;
}

core::Result<std::string> download_certificate_portrait(const DownloadPolicy& policy,
                                                        std::string_view url) {
  auto body = download_to_memory(policy, url);
  if (body) {
    return std::move(body).value();
  }
  const DownloadError& error = body.error();
  switch (error.failure) {
  case DownloadFailure::Client:
    return core::err(fmt::format("Failed to initialize portrait HTTP client: {}", error.detail));
  case DownloadFailure::Refused:
  case DownloadFailure::Send:
    return core::err(fmt::format("Failed to download companion portrait: {}", error.detail));
  case DownloadFailure::Status:
    return core::err(
        fmt::format("Failed to download companion portrait ({})", core::status_text(error.status)));
  // Just these two kinds leave the switch, so over_cap decides the text for them alone.
  case DownloadFailure::Read:
  case DownloadFailure::Disk: // the portrait is held in memory: no file is written
    break;
  }
  if (error.over_cap) {
    return core::err(certificate_portrait_size_error());
  }
  return core::err(fmt::format("Failed to read companion portrait: {}", error.detail));
}

} // namespace zorlan::pet_assets
