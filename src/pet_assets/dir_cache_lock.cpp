#include "pet_assets/dir_cache_lock.h"

#include <fmt/format.h>

namespace zorlan::pet_assets {

core::Result<std::shared_ptr<FifoMutex>> dir_cache_lock(DirCacheLocks& locks, std::string_view id,
                                                        std::string_view kind) {
  std::string key = fmt::format("{}:{}", id, kind);
  auto table = locks.table.lock();
  if (!table) {
    return core::err(core::kPoisonedLock);
  }
  std::shared_ptr<FifoMutex>& entry = (**table)[std::move(key)];
  if (!entry) {
    entry = std::make_shared<FifoMutex>();
  }
  return entry;
}

} // namespace zorlan::pet_assets
