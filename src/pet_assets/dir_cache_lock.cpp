/*
 * Hands out one shared FIFO mutex per folder key, after waiting for the sweep gate, and keeps the
 * set of removed pets.
 */
#include "pet_assets/dir_cache_lock.h"

#include <fmt/format.h>

namespace zorlan::pet_assets {

void SweepGate::shut() {
  std::lock_guard lock(mutex_);
  shut_ = true;
}

void SweepGate::open() {
  {
    std::lock_guard lock(mutex_);
    shut_ = false;
  }
  // Notifying after the inner scope has released mutex_ lets a woken waiter take it at once.
  opened_.notify_all();
}

void SweepGate::wait_open() const {
  std::unique_lock lock(mutex_);
  // The predicate lets a caller through at once when the gate is open and sends it back to sleep
  // after a spurious wake-up.
  opened_.wait(lock, [this] { return !shut_; });
}

core::Result<std::shared_ptr<core::FifoMutex>> dir_cache_lock(DirCacheLocks& locks, std::string_view id,
                                                        std::string_view kind) {
  locks.sweep.wait_open();
  std::string key = fmt::format("{}:{}", id, kind);
  auto table = locks.table.lock();
  if (!table) {
    return core::err(core::kPoisonedLock);
  }
  // A new key yields a null pointer, filled below while the table is still locked, so two first
  // callers get the same mutex.
  std::shared_ptr<core::FifoMutex>& entry = (**table)[std::move(key)];
  if (!entry) {
    entry = std::make_shared<core::FifoMutex>();
  }
  return entry;
}

void mark_pet_folder_removed(DirCacheLocks& locks, std::string_view pet_id) {
  if (auto removed = locks.removed_pets.lock()) {
    (*removed)->emplace(pet_id);
  }
}

void unmark_pet_folders_removed(DirCacheLocks& locks, const std::vector<std::string>& pet_ids) {
  if (auto removed = locks.removed_pets.lock()) {
    for (const std::string& id : pet_ids) {
      (*removed)->erase(id);
    }
  }
}

bool is_pet_folder_removed(DirCacheLocks& locks, std::string_view pet_id) {
  auto removed = locks.removed_pets.lock();
  return !removed || (*removed)->contains(pet_id);
}

} // namespace zorlan::pet_assets
