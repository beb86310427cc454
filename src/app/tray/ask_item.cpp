#include "app/tray/ask_item.h"

#include "app/app_state.h"
#include "app/tray/tray_texts.h"
#include "core/guarded.h"
#include "platform/tray.h"

namespace zorlan::app::tray {

namespace {
constexpr std::size_t kAskItemPosition = 1;
}

core::Status refresh_ask_item(AppState& state, const AskNativeState& ask_state) {
  const std::string locale = tray_snapshot(state).locale;
  std::shared_ptr<platform::TrayMenuItem> item;
  {
    auto slot = state.ask_item.lock();
    if (!slot) {
      return core::err(core::kPoisonedLock);
    }
    item = **slot;
  }
  if (!item) {
    return {};
  }
  const bool available = state.ask_shortcut_available.load();
  const auto& messages = locale_config::tray_messages(locale);
  if (auto relabelled =
          item->set_text(ask_text(messages, available, core::Result<AskNativeState>(ask_state)));
      !relabelled) {
    return relabelled;
  }

  std::shared_ptr<platform::TrayMenu> menu;
  {
    auto slot = state.tray_menu.lock();
    if (!slot) {
      return core::err(core::kPoisonedLock);
    }
    menu = **slot;
  }
  if (!menu) {
    return {};
  }
  const bool in_menu = state.ask_item_in_menu.load();
  if (available == in_menu) {
    return {};
  }
  state.ask_item_in_menu.store(available);
  auto changed = available ? menu->insert(kAskItemPosition, item) : menu->remove(item);
  if (!changed) {
    state.ask_item_in_menu.store(in_menu);
  }
  return changed;
}

} // namespace zorlan::app::tray
