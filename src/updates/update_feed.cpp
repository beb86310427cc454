/*
 * Asks the update feed for a release and reads the answer strictly. check_feed fetches the
 * address, collects status and body through the receiver's callbacks, and hands a 200 body to
 * read_feed_release, which parses the JSON, insists on the required fields and applies the
 * transfer's address rules to the payload URL. The caller gets an error text, an empty optional
 * when nothing newer is offered, or the release.
 */
#include "updates/update_feed.h"

#include "core/json_read.h"
#include "updates/install_cached_update.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::updates {
namespace {

// A feed answer is a few hundred bytes of text; notes may run longer, never this long.
constexpr std::size_t kFeedLimit = 1024 * 1024;

} // namespace

std::string feed_url(std::string_view base, std::string_view target, std::string_view arch,
                     std::string_view current_version) {
  // `base` is a view taken by value, so trimming leaves the caller's text alone. A base ending in
  // "//" loses both slashes, and the format below puts back exactly one.
  while (base.ends_with('/')) {
    base.remove_suffix(1);
  }
  return fmt::format("{}/api/app/update/{}/{}/{}", base, target, arch, current_version);
}

core::Result<FeedRelease> read_feed_release(std::string_view body,
                                            const TransferOptions& options) {
  // The order ties three places together: the index is the case number below, and the first three
  // names are the ones `required` tracks. A new mandatory field has to go in before "date", with
  // the cases renumbered and `required` enlarged.
  static constexpr std::array<std::string_view, 5> kFields{"version", "url", "signature", "date",
                                                           "notes"};
  auto read = core::json::read_document<FeedRelease>(body, [](const core::json::Value& v) {
    if (!v.is_object()) {
      core::json::fail_type(v, "struct FeedRelease");
    }
    FeedRelease release;
    std::array<bool, 3> required{};
    core::json::read_record(v, "FeedRelease", kFields,
                            [&](std::size_t field, const core::json::Value& value) {
                              switch (field) {
                              case 0:
                                release.version = core::json::read_string(value);
                                break;
                              case 1:
                                release.url = core::json::read_string(value);
                                break;
                              case 2:
                                release.signature = core::json::read_string(value);
                                break;
                              case 3:
                                release.date = core::json::read_optional_string(value);
                                break;
                              default:
                                release.notes = core::json::read_optional_string(value);
                                break;
                              }
                              if (field < required.size()) {
                                required[field] = true;
                              }
                            });
    // Names the first gap in kFields order: {"version":"2.0.0"} sets only required[0], so the text
    // speaks of `url` although `signature` is missing too.
    for (std::size_t i = 0; i < required.size(); ++i) {
      if (!required[i]) {
        core::json::fail(v, fmt::format("missing field `{}`", kFields[i]));
      }
    }
    return release;
  });
  if (!read) {
    return core::err(fmt::format("Invalid update feed: {}", read.error().to_string()));
  }
  if (auto refused = refuse_update_url(options, read->url)) {
    return core::err(fmt::format("Invalid update feed: {}", *refused));
  }
  read->raw_json = std::string(body);
  return std::move(read).value();
}

core::Result<std::optional<FeedRelease>> check_feed(const TransferOptions& options,
                                                    std::string_view url,
                                                    std::string_view current_version) {
  int status = 0;
  std::string body;
  bool too_long = false;
  TransferReceiver receiver{[&](const TransferHead& head) {
                              status = head.status;
                              return status == 200;
                            },
                            [&](std::string_view chunk) {
                              // Tested before appending, so `body` stays within 1,048,576 bytes:
                              // with 1,048,000 held, a chunk of 1,000 is dropped whole. The flag
                              // tells this stop from a normal end, since a body cut short must not
                              // be parsed.
                              if (body.size() + chunk.size() > kFeedLimit) {
                                too_long = true;
                                return false;
                              }
                              body.append(chunk);
                              return true;
                            }};
  auto fetched = fetch(options, url, {{"Accept", "application/json"}}, receiver);
  if (!fetched) {
    return core::err(network_error(fetched.error()));
  }
  if (status == 204) {
    return std::optional<FeedRelease>{};
  }
  if (status != 200) {
    return core::err(
        fmt::format("Download request failed with status: {}", core::status_text(status)));
  }
  if (too_long) {
    return core::err("Invalid update feed: the answer is too long");
  }
  auto release = read_feed_release(body, options);
  if (!release) {
    return core::err(std::move(release).error());
  }
  // Compared only after the release was read in full, so a malformed answer is an error even when
  // its version is old.
  if (!is_newer_version(release->version, current_version)) {
    return std::optional<FeedRelease>{};
  }
  return std::optional<FeedRelease>(std::move(release).value());
}

} // namespace zorlan::updates
