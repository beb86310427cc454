#pragma once

// The last publication record of each pet folder ("{pet id}:{kind}") since launch. All slots
// of one folder share its counter, whatever account downloaded them; it lives in memory only.

#include "core/guarded.h"
#include "core/result.h"
#include "pet_assets/cache_events.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets {

struct RevisionMap {
  core::Guarded<std::map<std::string, PetAssetCacheUpdated, std::less<>>> records;
};

// The folder's current revision, 0 when it never took one; kPoisonedLock when poisoned.
core::Result<std::uint64_t> current_revision(RevisionMap& map, std::string_view pet_id,
                                             std::string_view kind);

// Takes the folder's next revision (1 first, stopping at 2^64 - 1), records it with the
// request's account, pet, kind and operation and answers that record; kPoisonedLock when
// poisoned.
core::Result<PetAssetCacheUpdated> take_revision(RevisionMap& map,
                                                 const std::optional<std::string>& account_uid,
                                                 std::string_view pet_id, std::string_view kind,
                                                 std::string_view operation_id);

// A copy of every record, ordered by pet id and then kind (bytes); kPoisonedLock when poisoned.
// The lock is held only while copying.
core::Result<std::vector<PetAssetCacheUpdated>> list_revisions(RevisionMap& map);

// The records as a compact JSON array.
std::string to_json(const std::vector<PetAssetCacheUpdated>& records);

} // namespace zorlan::pet_assets
