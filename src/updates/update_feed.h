#pragma once

// Our update feed: GET {base}/api/app/update/{target}/{arch}/{current}. 204 means no update;
// 200 carries the offered release, read strictly (unknown keys ignored). An offer that is not
// newer than the running version is no update.

#include "core/result.h"
#include "updates/update_transfer.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::updates {

struct FeedRelease {
  std::string version;
  std::string url;       // of the payload
  std::string signature; // Base64 of the .minisig text
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::string raw_json; // the answer as received
};

// The release of a 200 answer's body, or "Invalid update feed: {what}". The payload address
// must pass the same rules as the feed's own (`options`).
core::Result<FeedRelease> read_feed_release(std::string_view body, const TransferOptions& options);

std::string feed_url(std::string_view base, std::string_view target, std::string_view arch,
                     std::string_view current_version);

// The newer release offered, nothing when there is none, or the failure's text.
core::Result<std::optional<FeedRelease>> check_feed(const TransferOptions& options,
                                                    std::string_view url,
                                                    std::string_view current_version);

} // namespace zorlan::updates
