#pragma once

// The tray's part of refreshing the Ask window's state: after start-up, only this changes
// whether the Ask item is in the menu.

#include "app/tray/tray_actions.h"
#include "core/result.h"

namespace zorlan::app {
struct AppState;
}

namespace zorlan::app::tray {

// Relabels the Ask item, then keeps it in the menu, second, exactly while the Ask shortcut is
// available (`ask_item_in_menu` follows; a failed insertion or removal restores it). Does
// nothing before the tray exists. Fails with the poisoned-lock text when a slot's lock is
// poisoned, or with the tray's error.
core::Status refresh_ask_item(AppState& state, const AskNativeState& ask_state);

} // namespace zorlan::app::tray
