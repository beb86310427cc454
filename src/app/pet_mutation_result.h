#pragma once

// The answer of every command that changes pet data or pet-related settings, and the payload
// of "settings://changed": the account, the settings' interface view and the account's pets.

#include "app/settings.h"
#include "core/result.h"
#include "pets/user_pet_cache.h"

#include <optional>
#include <string>

namespace zorlan::app {

struct AppState;

struct PetMutationResult {
  std::optional<std::string> account_uid;
  Settings settings;
  std::optional<pets::UserPetCache> user_pet_cache;
};

// {"accountUid", "settings", "userPetCache"} in this order, compact.
std::string to_json(const PetMutationResult& result);

// Copies of the current settings and of the in-memory pet cache, taking the two locks one
// after the other; the caller must hold neither.
core::Result<PetMutationResult> current_pet_mutation_result(AppState& state);

inline constexpr const char* kPetCacheAccountChanged =
    "Pet cache account changed before the operation completed.";

// The same answer, only while the loaded cache still belongs to `account_uid` (none loaded when
// it is nullopt): media published for one account must not be reported as another's.
core::Result<PetMutationResult>
current_pet_mutation_result_for_account(AppState& state,
                                        const std::optional<std::string>& account_uid);

} // namespace zorlan::app
