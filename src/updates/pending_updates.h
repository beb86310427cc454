#pragma once

// The resources each window's page holds: found updates, under ids the page gets from the
// update check and hands back to the installation command or releases. Ids are never reused
// in a run, and one window never reaches another's.

#include "updates/install_cached_update.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::updates {

class PendingUpdates {
public:
  std::uint32_t add(std::string_view window, PendingUpdate update);
  std::optional<PendingUpdate> find(std::string_view window, std::uint32_t rid) const;
  // False when the window holds no resource under `rid`.
  bool close(std::string_view window, std::uint32_t rid);
  // Everything the window's page held: its page is gone (reloaded or its window closed), and
  // nothing can name its ids any more.
  void drop_window(std::string_view window);

private:
  mutable std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::map<std::string, std::map<std::uint32_t, PendingUpdate>, std::less<>> by_window_;
};

std::string invalid_resource_text(std::uint32_t rid);

} // namespace zorlan::updates
