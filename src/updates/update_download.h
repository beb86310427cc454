#pragma once

// Turns a pending update into its verified payload bytes through one cache entry folder that
// survives failures and restarts: "payload.part" and "partial.json" while downloading (a broken
// download resumes when the server proves by a strong entity tag that the file is unchanged),
// "payload.bin" once its signature verified (verified again, without a download, until the
// installation succeeds).
//
// Blocking: runs on the blocking pool, under the installation command's lock.

#include "core/http_client.h"
#include "core/result.h"
#include "updates/update_progress.h"
#include "updates/update_transfer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::updates {

inline constexpr std::string_view kPayloadPart = "payload.part";
inline constexpr std::string_view kPartialMetadata = "partial.json";
inline constexpr std::string_view kPayloadVerified = "payload.bin";

struct PayloadSource {
  TransferOptions transfer;
  std::string url;
  std::vector<core::HttpHeader> headers; // the pending update's own
  std::uint64_t max_bytes = kDefaultPayloadLimit;
};

// Fills "payload.part" and "partial.json" until the payload is complete (at most two
// attempts: a refused resume is followed by a fresh download).
core::Status download(const PayloadSource& source, const std::filesystem::path& folder,
                      const UpdateProgress& progress);

// The payload once its signature verified against `public_key` (both Base64 texts).
core::Result<std::string> verified_payload(const PayloadSource& source,
                                           const std::filesystem::path& folder,
                                           std::string_view signature,
                                           std::string_view public_key,
                                           const UpdateProgress& progress);

// Deletes "partial.json", then "payload.part"; failures ignored.
void discard_partial(const std::filesystem::path& folder);

} // namespace zorlan::updates
