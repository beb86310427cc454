#pragma once

// The asset downloads' view of the signed-in account: checking that it did not change,
// whether its override already lists a file, and publishing a downloaded file into it.

#include "app/pet_mutation_result.h"
#include "core/result.h"
#include "pet_assets/remote_asset_cache.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

struct CachedAssetPublication {
  std::string account_uid;
  pets::UserPetCache cache; // as written to the account's file
  bool active_pet_changed = false;
};

// Under the settings, move-in target and account cache locks (in that order): on a copy of the
// loaded cache, replaces the slot's path in the pet's override list for `kind` (the list kept
// sorted), recovers a missing active pet when nothing else decides it, writes the account's
// file and commits the written cache, voiding a pending bootstrap recovery. Nothing when no
// account is loaded, it is not `account_uid`, or it has no such pet.
core::Result<std::optional<CachedAssetPublication>>
update_active_user_pet_cached_asset(const App& app, AppState& state,
                                    const std::optional<std::string>& account_uid,
                                    std::string_view pet_id, std::string_view kind,
                                    std::string_view slot, std::string_view asset_path);

class AppAccountPublication final : public pet_assets::AccountPublication {
public:
  // `sync_visibility` re-decides the pet window's visibility (empty: nothing to do).
  AppAccountPublication(const App& app, AppState& state,
                        std::function<core::Status()> sync_visibility)
      : app_(app), state_(state), sync_visibility_(std::move(sync_visibility)) {}

  core::Result<std::string> current_answer(const std::optional<std::string>& account_uid) override;
  core::Result<bool> references(const std::optional<std::string>& account_uid,
                                std::string_view pet_id, std::string_view kind,
                                std::string_view asset_path) override;
  core::Result<std::optional<Published>> publish(const std::optional<std::string>& account_uid,
                                                 std::string_view pet_id, std::string_view kind,
                                                 std::string_view slot,
                                                 std::string_view asset_path) override;
  core::Status sync_pet_window_visibility() override;

private:
  const App& app_;
  AppState& state_;
  std::function<core::Status()> sync_visibility_;
};

} // namespace zorlan::app
