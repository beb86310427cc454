/*
 * Takes a snapshot of the settings and the loaded pet cache, and writes such a snapshot as JSON.
 * The account-bound variant takes the same snapshot and then compares its account.
 */
#include "app/pet_mutation_result.h"

#include "app/app_state.h"
#include "app/settings_json.h"
#include "app/settings_store.h"

namespace zorlan::app {

std::string to_json(const PetMutationResult& result) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("accountUid");
  w.optional_string(result.account_uid ? &*result.account_uid : nullptr);
  w.key("settings");
  write_settings_view(w, result.settings);
  w.key("userPetCache");
  if (result.user_pet_cache) {
    pets::write_user_pet_cache(w, *result.user_pet_cache);
  } else {
    w.null();
  }
  w.end_object();
  return out;
}

core::Result<PetMutationResult> current_pet_mutation_result(AppState& state) {
  auto settings = current_settings(state);
  if (!settings) {
    return core::err(settings.error());
  }
  PetMutationResult result{std::nullopt, std::move(settings).value(), std::nullopt};
  // The settings were copied before this lock is taken, so a change between the two steps can show
  // in one half of the answer and not the other.
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  // Account and pets are copied under one lock, so they belong together. With no cache loaded both
  // stay nullopt.
  if (const auto& runtime = **cache) {
    result.account_uid = runtime->account_uid;
    result.user_pet_cache = runtime->cache;
  }
  return result;
}

core::Result<PetMutationResult>
current_pet_mutation_result_for_account(AppState& state,
                                        const std::optional<std::string>& account_uid) {
  auto result = current_pet_mutation_result(state);
  if (!result) {
    return result;
  }
  // The snapshot's own account is compared, not the live state, so the check holds for exactly the
  // data returned. Two nullopt values count as equal.
  if (result->account_uid != account_uid) {
    return core::err(kPetCacheAccountChanged);
  }
  return result;
}

} // namespace zorlan::app
