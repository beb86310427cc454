#pragma once

// Fetching a companion portrait from the cloud file-storage service. The page names the URL,
// so it is trusted only on the storage host over https on port 443, and the fetch is bounded:
// 2 s to connect, 5 s in all, no redirects, at most kMaxCertificatePortraitBytes.

#include "core/result.h"
#include "pet_assets/download_policy.h"

#include <string>
#include <string_view>

namespace zorlan::pet_assets {

// The URL when it may be fetched: scheme https, host exactly `storage_host`, port 443
// (written or implied), no user name or password. Otherwise "Invalid companion portrait URL:
// {reason}" or "Companion portrait URL is not trusted".
core::Result<std::string> validate_certificate_portrait_url(std::string_view url,
                                                            std::string_view storage_host);

// The fetch's bounds, reaching only `storage_host` over https.
DownloadPolicy certificate_portrait_policy(std::string_view storage_host);

// GETs `url` into memory under `policy`. Blocks for the transfer.
core::Result<std::string> download_certificate_portrait(const DownloadPolicy& policy,
                                                        std::string_view url);

} // namespace zorlan::pet_assets
