#pragma once

// The tray's part of refreshing the Ask window's state: after start-up, only this changes
// whether the Ask item is in the menu.

#include "app/tray/tray_actions.h"
#include "core/result.h"

#include <optional>
#include <string>

namespace zorlan::app {
struct AppState;
}

namespace zorlan::app::tray {

// What a refresh left of the tray's own failures.
struct AskItemRefresh {
  // Set when relabelling, inserting or removing the item failed; the menu is as it was.
  std::optional<std::string> tray_error;
};

// Relabels the Ask item, then keeps it in the menu, second, exactly while the Ask shortcut is
// available: `ask_item_in_menu` is swapped for the availability, and a failed insertion or
// removal puts the old value back, so the flag says what the menu shows and the next refresh
// tries again. A failed relabelling leaves the menu alone. Does nothing before the tray exists.
// Fails, before touching the tray, with the poisoned-lock text when a slot's lock is poisoned.
core::Result<AskItemRefresh> refresh_ask_item(AppState& state, const AskNativeState& ask_state);

} // namespace zorlan::app::tray
