/*
 * Runs one update installation from the pending record to the installed folder. The cheap refusals
 * come first: calling window, resource id, release key, version and cache folder. Then the cache
 * is reduced to this update's entry, the payload is downloaded and verified into it, and only a
 * verified payload reaches install. Progress from both steps goes through one callback to the
 * page.
 */
#include "updates/install_cached_update.h"

#include "core/fifo_mutex.h"
#include "core/files.h"
#include "updates/cache_key.h"
#include "updates/pending_updates.h"
#include "updates/update_download.h"

#include <array>
#include <charconv>
#include <fmt/format.h>

namespace zorlan::updates {
namespace fs = std::filesystem;

namespace {

// A function-local static gives the whole process one lock, built on first use.
core::FifoMutex& installation_lock() {
  static core::FifoMutex lock;
  return lock;
}

// "1.4.0" becomes {1, 4, 0}. The last part runs to the end of the text, so "1.4.0-beta" fails at
// the "-", and "1.4" fails for want of a second dot.
std::optional<std::array<std::uint64_t, 3>> three_numbers(std::string_view text) {
  std::array<std::uint64_t, 3> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto dot = i + 1 < numbers.size() ? text.find('.') : std::string_view::npos;
    const std::string_view part = text.substr(0, dot);
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), numbers[i]);
    // from_chars stops at the first non-digit without an error, hence the check that it reached
    // the end of the part. A number too large for 64 bits is reported through `ec`.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) {
      return std::nullopt;
    }
    if (i + 1 < numbers.size()) {
      if (dot == std::string_view::npos) {
        return std::nullopt;
      }
      text.remove_prefix(dot + 1);
    }
  }
  return numbers;
}

// Every entry of the cache root but the current key's, with everything in it.
void purge_other_entries(const fs::path& root, std::string_view key) {
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != key) {
      // One entry that cannot be removed does not end the loop or fail the installation.
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

} // namespace

bool is_newer_version(std::string_view offered, std::string_view running) {
  const auto a = three_numbers(offered);
  const auto b = three_numbers(running);
  // Arrays compare element by element as numbers, so 1.10.0 is newer than 1.9.9.
  return a && b && *a > *b;
}

core::Status install_cached_update(const InstallRequest& request) {
  if (request.window != "main") {
    return core::err(std::string(kRequiresMainWindow));
  }
  // Held until the function returns. Without it, a second installation could purge the entry this
  // one is still filling.
  const core::FifoMutex::Lock held = installation_lock().lock();
  const auto update = request.find_pending(request.rid);
  if (!update) {
    return core::err(invalid_resource_text(request.rid));
  }
  if (!request.public_key) {
    return core::err(std::string(kMissingPublicKey));
  }
  // An older or equal release is never installed over this one, even when signed.
  if (!is_newer_version(update->version, request.running_version)) {
    return core::err(fmt::format("Invalid update bundle: version {} is not newer than {}",
                                 update->version, request.running_version));
  }
  if (request.cache_dir.empty()) {
    return core::err(request.cache_dir_error);
  }
  const fs::path root = request.cache_dir / kCacheRootName;
  const std::string key =
      cache_key(update->version, update->target, update->signature, *request.public_key);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    return core::err(core::os_error_text(ec.value()));
  }
  purge_other_entries(root, key);
  const fs::path entry = root / key;

  const UpdateProgress progress = [&request](const UpdateProgressEvent& event) {
    try {
      request.send(progress_event_json(event));
    } catch (...) {
      // A page that went away cannot stop the installation.
    }
  };
  PayloadSource source;
  source.transfer = request.transfer;
  // The update's own proxy choice replaces the one in the request's transfer options, and no_proxy
  // wins over a proxy that is also set.
  source.transfer.no_proxy = update->no_proxy;
  source.transfer.proxy = update->no_proxy ? std::nullopt : update->proxy;
  source.url = update->url;
  source.headers = update->headers;
  source.max_bytes = request.max_bytes;
  auto payload =
      verified_payload(source, entry, update->signature, *request.public_key, progress);
  if (!payload) {
    return core::err(std::move(payload).error());
  }
  if (auto installed =
          install(request.target, *payload, request.identifier, update->version, progress);
      !installed) {
    return installed;
  }
  // Reached only after a successful install; the failure returns above skip this removal. An error
  // while removing is not read, since the update is already in place.
  fs::remove_all(entry, ec);
  return {};
}

} // namespace zorlan::updates
