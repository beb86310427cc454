/*
 * Answers the pages' update commands. check asks the feed and stores a newer release in the
 * pending list under a resource id tied to the calling window; close drops that entry, and install
 * passes the id on with a lookup into the same list. The page therefore names an update by id
 * only, while its address and signature come from the stored entry.
 */
#include "updates/update_service.h"

#include "core/json_writer.h"
#include "updates/update_feed.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::updates {
namespace json = core::json;

namespace {

// Writes null for an absent text, so "date" and "body" are present in every answer.
void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    json::append_string(out, *text);
  } else {
    out += "null";
  }
}

std::string check_answer_json(std::uint32_t rid, const FeedRelease& release,
                              std::string_view current_version) {
  // Doubled braces are fmt's escape for one literal brace: rid 7 gives {"rid":7,"version": and the
  // quoted value follows.
  std::string out = fmt::format(R"({{"rid":{},"version":)", rid);
  json::append_string(out, release.version);
  out += R"(,"currentVersion":)";
  json::append_string(out, current_version);
  out += R"(,"date":)";
  append_optional_string(out, release.date);
  out += R"(,"body":)";
  append_optional_string(out, release.notes);
  // The feed's answer was read strictly, so it is JSON text as it stands.
  out += R"(,"rawJson":)";
  out += release.raw_json;
  out += '}';
  return out;
}

} // namespace

// Used by both check and install. check then tightens the time limits on its own copy, so
// installations keep the defaults.
TransferOptions UpdateService::transfer_options() const {
  TransferOptions options;
  options.user_agent = fmt::format("Corvelle-Updater/{}", config_.running_version);
  options.allow_loopback_http = config_.allow_loopback_http;
  return options;
}

core::Result<std::string> UpdateService::check(std::string_view window,
                                               std::optional<std::chrono::milliseconds> timeout) {
  TransferOptions options = transfer_options();
  // A page chooses the limit, or none; a trickling feed must still free its thread in time.
  options.total_timeout =
      std::clamp(timeout.value_or(kLongestCheck), std::chrono::milliseconds(1), kLongestCheck);
  // Connecting may not outlast the whole request. No limit from the page means 60,000 ms in total,
  // 0 becomes 1 ms, and 120,000 is cut to 60,000.
  options.connect_timeout = std::min(options.connect_timeout, options.total_timeout);
  auto found = check_feed(options, config_.feed_url, config_.running_version);
  if (!found) {
    return core::err(std::move(found).error());
  }
  // `found` holds an optional inside a result: the test above was for failure, this one is for no
  // offer, which the page receives as the JSON text null.
  if (!*found) {
    return std::string("null");
  }
  const FeedRelease& release = **found;
  PendingUpdate update;
  update.version = release.version;
  update.target = config_.target;
  update.url = release.url;
  update.signature = release.signature;
  const std::uint32_t rid = pending_.add(window, std::move(update));
  return check_answer_json(rid, release, config_.running_version);
}

core::Status UpdateService::close(std::string_view window, std::uint32_t rid) {
  if (!pending_.close(window, rid)) {
    return core::err(invalid_resource_text(rid));
  }
  return {};
}

core::Status UpdateService::install(std::string_view window, std::uint32_t rid,
                                    std::function<void(std::string)> send) {
  InstallRequest request;
  request.window = std::string(window);
  request.rid = rid;
  // The lookup owns a copy of the window's name, as `window` is only a view. It also captures
  // `this`, so the service must outlive the request.
  request.find_pending = [this, window = std::string(window)](std::uint32_t id) {
    return pending_.find(window, id);
  };
  request.public_key = config_.public_key;
  request.cache_dir = config_.cache_dir;
  request.cache_dir_error = config_.cache_dir_error;
  request.identifier = config_.identifier;
  request.running_version = config_.running_version;
  request.transfer = transfer_options();
  request.max_bytes = config_.max_bytes;
  request.target = config_.install_target;
  request.send = std::move(send);
  return install_cached_update(request);
}

} // namespace zorlan::updates
