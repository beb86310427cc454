/*
 * Brings the tray's Ask item in line with the shortcut's availability and the Ask window's state.
 * The inputs are read first and both handles are copied out of their slots, so a poisoned slot
 * ends the refresh before the tray is touched. The new text is set next, and the menu itself
 * changes only when the availability differs from the stored flag.
 */
#include "app/tray/ask_item.h"

#include "app/app_state.h"
#include "app/tray/tray_texts.h"
#include "core/guarded.h"
#include "platform/tray.h"

namespace zorlan::app::tray {

namespace {
constexpr std::size_t kAskItemPosition = 1;

template <class T> core::Result<std::shared_ptr<T>> copy_of(Locked<std::shared_ptr<T>>& slot) {
  auto guard = slot.lock();
  if (!guard) {
    return core::err(core::kPoisonedLock);
  }
  return **guard;
}
} // namespace

core::Result<AskItemRefresh> refresh_ask_item(AppState& state, const AskNativeState& ask_state) {
  const bool available = state.ask_shortcut_available.load();
  const std::string locale = tray_snapshot(state).locale;
  // Each slot is held only while its handle is copied: never two at once.
  auto menu = copy_of(state.tray_menu);
  if (!menu) {
    return core::err(menu.error());
  }
  auto item = copy_of(state.ask_item);
  if (!item) {
    return core::err(item.error());
  }
  // An empty slot is a success with no tray error: setup_tray has not stored the item yet.
  if (!*item) {
    return AskItemRefresh{};
  }
  const auto& messages = locale_config::tray_messages(locale);
  if (auto relabelled =
          (*item)->set_text(ask_text(messages, available, core::Result<AskNativeState>(ask_state)));
      !relabelled) {
    return AskItemRefresh{relabelled.error()};
  }
  if (!*menu) {
    return AskItemRefresh{};
  }
  // The swap lets concurrent refreshes insert or remove the item once per change.
  const bool was_in_menu = state.ask_item_in_menu.exchange(available);
  // Without this return, a refresh that only changes the text would ask for a second insertion.
  if (was_in_menu == available) {
    return AskItemRefresh{};
  }
  auto changed = available ? (*menu)->insert(kAskItemPosition, *item) : (*menu)->remove(*item);
  if (!changed) {
    state.ask_item_in_menu.store(was_in_menu);
    return AskItemRefresh{changed.error()};
  }
  return AskItemRefresh{};
}

} // namespace zorlan::app::tray
