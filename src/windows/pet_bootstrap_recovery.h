#pragma once

// The main window's way out when the pet page loaded but its renderer never announced a pet:
// a two-step handshake that reloads the pet window's page at most once per process. The
// context is a fingerprint of the state a ticket was issued for; any change voids the ticket.

#include "core/result.h"
#include "pets/bootstrap_recovery.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

inline constexpr const char* kOnlyMainRecoversPet = "Only Main can recover Pet bootstrap";
inline constexpr const char* kPetWindowMissing = "Pet window missing";

// The compact JSON array [accountKey, petId, assetStateId, settings view, account cache or
// null], with the three texts exactly as given; none when a reload would not help (the pet is
// not meant to show, or its page already reported) or the caller's account is not the loaded
// one. Each lock is taken alone.
core::Result<std::optional<std::string>>
pet_bootstrap_context(const app::App& app, app::AppState& state, std::string_view account_key,
                      std::string_view pet_id, std::string_view asset_state_id);

core::Result<pets::pet_bootstrap_recovery::Preparation>
prepare_pet_bootstrap_recovery(const app::App& app, app::AppState& state, std::string_view window,
                               std::string_view account_key, std::string_view pet_id,
                               std::string_view asset_state_id);

// True when the pet window's reload was requested. A redeemed ticket stays spent even when the
// reload then fails.
core::Result<bool> recover_pet_bootstrap(const app::App& app, app::AppState& state,
                                         std::string_view window, std::uint64_t ticket,
                                         std::string_view account_key, std::string_view pet_id,
                                         std::string_view asset_state_id);

core::Status bind_pet_bootstrap_recovery_commands(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::windows
