#pragma once

// The one native command of the update feature, without its bindings: take the process-wide
// installation lock (served in arrival order), look the pending update up in the calling
// window's resources, refuse an update that is not newer, keep one cache entry named after
// the update and the release key, download and verify into it, install, and report each step.

#include "core/http_client.h"
#include "core/result.h"
#include "updates/update_install_linux.h"
#include "updates/update_transfer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::updates {

inline constexpr std::string_view kCacheRootName = "updater-v1";
inline constexpr std::string_view kRequiresMainWindow = "Updater requires main window";
inline constexpr std::string_view kMissingPublicKey = "Missing updater public key";

// What the update check keeps for a found update, under a resource id of the window.
struct PendingUpdate {
  std::string version;
  std::string target;
  std::string url;
  std::string signature;
  std::vector<core::HttpHeader> headers;
  std::optional<std::string> proxy;
  bool no_proxy = false;
};

struct InstallRequest {
  std::string window; // the calling window's label
  std::uint32_t rid = 0;
  // The calling window's pending update under an id, or nothing.
  std::function<std::optional<PendingUpdate>(std::uint32_t)> find_pending;
  std::optional<std::string> public_key; // nothing when the configuration has none
  std::filesystem::path cache_dir;       // the application's cache folder
  std::string cache_dir_error;           // why there is none, when `cache_dir` is empty
  std::string identifier;                // of this application
  std::string running_version;
  TransferOptions transfer;               // user agent, time-outs, loopback rule
  std::uint64_t max_bytes = kDefaultPayloadLimit;
  InstallTarget target;
  // Each progress message's JSON; failures stay inside.
  std::function<void(std::string)> send;
};

// Three dot-separated numbers compared in order; anything else is never newer.
bool is_newer_version(std::string_view offered, std::string_view running);

// Nothing once the new folder is installed, else the first failure's text.
core::Status install_cached_update(const InstallRequest& request);

} // namespace zorlan::updates
