/*
 * Keeps a counter and the last publication record for each pet and kind, in one map behind one
 * lock. take_revision raises the counter and stores the record in a single locked step, while
 * current_revision looks without changing anything. list_revisions copies the records out, and
 * to_json turns such a list into text.
 */
#include "pet_assets/revision_map.h"

#include "core/json_writer.h"
#include "pet_assets/saturating.h"

#include <algorithm>
#include <fmt/format.h>
#include <tuple>

namespace zorlan::pet_assets {

namespace {

std::string revision_key(std::string_view pet_id, std::string_view kind) {
  return fmt::format("{}:{}", pet_id, kind);
}

} // namespace

core::Result<std::uint64_t> current_revision(RevisionMap& map, std::string_view pet_id,
                                             std::string_view kind) {
  const std::string key = revision_key(pet_id, kind);
  auto records = map.records.lock();
  if (!records) {
    return core::err(core::kPoisonedLock);
  }
  const auto found = (*records)->find(key);
  return found == (*records)->end() ? std::uint64_t{0} : found->second.revision;
}

core::Result<PetAssetCacheUpdated> take_revision(RevisionMap& map,
                                                 const std::optional<std::string>& account_uid,
                                                 std::string_view pet_id, std::string_view kind,
                                                 std::string_view operation_id) {
  std::string key = revision_key(pet_id, kind);
  auto records = map.records.lock();
  if (!records) {
    return core::err(core::kPoisonedLock);
  }
  const auto found = (*records)->find(key);
  // A folder without a record starts at 1, which leaves 0 to mean "none yet"; a record at 7 gives
  // 8. The lock is held from the lookup to the insert, so two callers cannot both build on the
  // same old record.
  const std::uint64_t revision =
      found == (*records)->end() ? 1 : saturating_increment(found->second.revision);
  PetAssetCacheUpdated record{account_uid, std::string(pet_id), std::string(kind),
                              std::string(operation_id), revision};
  (**records).insert_or_assign(std::move(key), record);
  return record;
}

core::Result<std::vector<PetAssetCacheUpdated>> list_revisions(RevisionMap& map) {
  std::vector<PetAssetCacheUpdated> copies;
  {
    auto records = map.records.lock();
    if (!records) {
      return core::err(core::kPoisonedLock);
    }
    copies.reserve((*records)->size());
    for (const auto& [key, record] : **records) {
      copies.push_back(record);
    }
  }
  // Not the key order: "a-b:x" sorts before "a:x", but pet "a" comes before pet "a-b".
  std::ranges::sort(copies, [](const PetAssetCacheUpdated& a, const PetAssetCacheUpdated& b) {
    return std::tie(a.pet_id, a.kind) < std::tie(b.pet_id, b.kind);
  });
  return copies;
}

std::string to_json(const std::vector<PetAssetCacheUpdated>& records) {
  std::string out = "[";
  for (const PetAssetCacheUpdated& record : records) {
    // Anything longer than the opening bracket means a record was already written, so commas stand
    // only between records and an empty list gives "[]".
    if (out.size() > 1) {
      out.push_back(',');
    }
    out += to_json(record);
  }
  out.push_back(']');
  return out;
}

} // namespace zorlan::pet_assets
