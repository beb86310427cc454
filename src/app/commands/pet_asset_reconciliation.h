#pragma once

// The account side of asset path reconciliation: the pet's override lists replaced by the
// folders' inventories under the settings, move-in target and account cache locks.

#include "core/result.h"
#include "pet_assets/path_reconciliation.h"

#include <functional>
#include <optional>
#include <string>

namespace zorlan::app {

class App;
struct AppState;

inline constexpr const char* kReconcileAccountChanged =
    "Pet cache account changed before reconcile completed.";

class AppReconciledAccount final : public pet_assets::ReconciledAccount {
public:
  // `sync_visibility` re-decides the pet window's visibility (empty: nothing to do).
  AppReconciledAccount(const App& app, AppState& state,
                       std::function<core::Status()> sync_visibility)
      : app_(app), state_(state), sync_visibility_(std::move(sync_visibility)) {}

  core::Status check_account(const std::optional<std::string>& account_uid) override;
  core::Result<std::string, pet_assets::PetAssetCacheCommandError>
  reconcile(const pet_assets::ReconcileAssetPathsRequest& request,
            pet_assets::AssetPathInventories inventories) override;
  void announce() override;

private:
  const App& app_;
  AppState& state_;
  std::function<core::Status()> sync_visibility_;
  std::optional<std::string> recovered_; // the answer that announces a recovered active pet
};

} // namespace zorlan::app
