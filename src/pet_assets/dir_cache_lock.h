#pragma once

// One FIFO mutex per asset folder, so every writer of a folder (download, companion download,
// invalidation, reconciliation) runs alone in it while other folders proceed in parallel.

#include "core/guarded.h"
#include "core/result.h"
#include "core/fifo_mutex.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets {

// Shut while the start-up sweep (leftover_sweep.h) clears the asset folders of what killed runs
// left: no folder lock is handed out meanwhile, so no writer makes a file the sweep would take
// for a leftover. Open unless start-up shut it.
class SweepGate {
public:
  void shut();
  void open();
  // Blocks while the gate is shut.
  void wait_open() const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  bool shut_ = false;
};

// Key "{id}:{kind}" to that folder's mutex. Entries are made on first use and kept for the
// life of the process, so a handle stays valid however long its holder works.
struct DirCacheLocks {
  core::Guarded<std::map<std::string, std::shared_ptr<core::FifoMutex>, std::less<>>> table;
  SweepGate sweep;
  // Pets whose folder went with the pet in this run: no download writes into it again (one the
  // page started before it heard of the deletion among them) until the pet is listed again.
  core::Guarded<std::set<std::string, std::less<>>> removed_pets;
};

// Marks and unmarks removed_pets; a poisoned set is left as it is.
void mark_pet_folder_removed(DirCacheLocks& locks, std::string_view pet_id);
void unmark_pet_folders_removed(DirCacheLocks& locks, const std::vector<std::string>& pet_ids);
// True for a marked pet, and when the set is poisoned (nothing is written then).
bool is_pet_folder_removed(DirCacheLocks& locks, std::string_view pet_id);

// The folder's mutex for the pet id (or companion id) and kind text exactly as received; fails
// with kPoisonedLock when the table is poisoned. Waits first while the start-up sweep runs. The
// table's own lock is released before this returns: the caller then waits for the folder mutex
// (see fifo_mutex.h on where not to).
core::Result<std::shared_ptr<core::FifoMutex>> dir_cache_lock(DirCacheLocks& locks, std::string_view id,
                                                        std::string_view kind);

} // namespace zorlan::pet_assets
