/*
 * Keeps found updates in a map per window, each under a numeric id, with one mutex guarding the
 * maps and the id counter. An id resolves only together with the window it was added for.
 */
#include "updates/pending_updates.h"

#include <fmt/format.h>

namespace zorlan::updates {

std::uint32_t PendingUpdates::add(std::string_view window, PendingUpdate update) {
  std::lock_guard lock(mutex_);
  // One counter serves all windows, so two windows do not get the same number.
  const std::uint32_t rid = next_rid_++;
  auto it = by_window_.find(window);
  if (it == by_window_.end()) {
    it = by_window_.emplace(std::string(window), std::map<std::uint32_t, PendingUpdate>{}).first;
  }
  it->second.emplace(rid, std::move(update));
  return rid;
}

std::optional<PendingUpdate> PendingUpdates::find(std::string_view window,
                                                  std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  const auto it = by_window_.find(window);
  if (it == by_window_.end()) {
    return std::nullopt;
  }
  const auto found = it->second.find(rid);
  if (found == it->second.end()) {
    return std::nullopt;
  }
  // Returns a copy made under the lock, so the caller can go on using it after another thread
  // closes the id or drops the window.
  return found->second;
}

bool PendingUpdates::close(std::string_view window, std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  const auto it = by_window_.find(window);
  return it != by_window_.end() && it->second.erase(rid) == 1;
}

void PendingUpdates::drop_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  const auto it = by_window_.find(window);
  if (it != by_window_.end()) {
    by_window_.erase(it);
  }
}

std::string invalid_resource_text(std::uint32_t rid) {
  return fmt::format("The resource id {} is invalid.", rid);
}

} // namespace zorlan::updates
