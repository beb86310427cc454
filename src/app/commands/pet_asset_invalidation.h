#pragma once

// The account side of cached asset invalidation: the dropped slot's paths leave the pet's
// override in the loaded account's cache.

#include "core/result.h"
#include "pet_assets/asset_invalidation.h"

#include <string>
#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

class AppInvalidatedAccount final : public pet_assets::InvalidatedAccount {
public:
  AppInvalidatedAccount(const App& app, AppState& state) : app_(app), state_(state) {}

  core::Status drop_asset_slot(std::string_view pet_id, std::string_view kind,
                               std::string_view slot) override;
  core::Result<std::string> current_answer() override;

private:
  const App& app_;
  AppState& state_;
};

} // namespace zorlan::app
