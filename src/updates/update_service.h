#pragma once

// The update service the pages reach: the feed check, which keeps a found update under a
// resource id of the calling window, the release of that id, and the installation of the
// update it names. Every call blocks on the network or the disk: run them on the transfer
// lane, never on the GUI thread.

#include "core/result.h"
#include "updates/install_cached_update.h"
#include "updates/pending_updates.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::updates {

// The longest a feed check may take, whatever limit the page asks for (the interface asks for
// 30 s): the feed is a small document, and a check must not hold a transfer thread for long.
inline constexpr std::chrono::milliseconds kLongestCheck{60'000};

struct UpdateServiceConfig {
  std::string feed_url; // the feed's address for this target, architecture and version
  std::string target;   // the feed's name for this operating system
  std::optional<std::string> public_key;
  std::string identifier;
  std::string running_version;
  std::filesystem::path cache_dir;
  std::string cache_dir_error; // why there is no cache folder, when there is none
  // Plain http to loopback: development and test builds only.
  bool allow_loopback_http = false;
  std::uint64_t max_bytes = kDefaultPayloadLimit;
  InstallTarget install_target;
};

class UpdateService {
public:
  explicit UpdateService(UpdateServiceConfig config) : config_(std::move(config)) {}

  // "null" when nothing newer is offered, else
  // {"rid","version","currentVersion","date","body","rawJson"}; `timeout` bounds the request,
  // within kLongestCheck.
  core::Result<std::string> check(std::string_view window,
                                  std::optional<std::chrono::milliseconds> timeout);
  core::Status close(std::string_view window, std::uint32_t rid);
  // The installation command's body; each progress message's JSON goes to `send`.
  core::Status install(std::string_view window, std::uint32_t rid,
                       std::function<void(std::string)> send);

  PendingUpdates& pending() { return pending_; }
  // The folder an installation replaces: the running executable's.
  std::filesystem::path installed_folder() const {
    return config_.install_target.executable.parent_path();
  }
  TransferOptions transfer_options() const;

private:
  UpdateServiceConfig config_;
  PendingUpdates pending_;
};

} // namespace zorlan::updates
