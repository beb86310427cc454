/*
 * Builds the tray menu, keeps its texts current and turns clicks into actions. setup_tray makes
 * the items and stores their handles in the application state, where update_tray_labels and
 * refresh_ask_item find them later. Menu clicks run as tasks on the runtime and slider values go
 * through the scale queue, while a left click on the icon acts at once. After a failed scale
 * change the queue relabels the tray from the stored settings.
 */
#include "app/tray/tray_controller.h"

#include "app/app_state.h"
#include "app/tray/scale_slider.h"
#include "app/tray/tray_texts.h"
#include "core/guarded.h"
#include "core/log.h"

#include <fmt/format.h>

namespace zorlan::app::tray {
namespace {

// Counted from zero: between the open-app item and the pet toggle. It must stay equal to the
// constant in ask_item.cpp, which inserts the same item later.
constexpr std::size_t kAskItemPosition = 1;
constexpr const char* kShortcutRequestedEvent = "ask://shortcut-requested";

template <class T>
void store_slot(core::Guarded<std::shared_ptr<T>>& slot, std::shared_ptr<T> handle,
                std::string_view name) {
  auto guard = slot.lock();
  if (!guard) {
    core::fatal(fmt::format("{} lock poisoned: {}", name, core::kPoisonedLock));
  }
  **guard = std::move(handle);
}

// A poisoned slot counts as empty.
template <class T> std::shared_ptr<T> copy_slot(core::Guarded<std::shared_ptr<T>>& slot) {
  auto guard = slot.lock();
  return guard ? **guard : nullptr;
}

} // namespace

TrayController::TrayController(App& app, TrayActions& actions, platform::Tray& tray,
                               core::Executor& runtime)
    : app_(app), actions_(actions), tray_(tray), runtime_(runtime),
      scale_queue_(
          runtime,
          [this](double scale) -> core::Status {
            auto stored = actions_.set_pet_scale(scale);
            return stored ? core::Status() : core::err(stored.error());
          },
          [this] { app_.tray().update_tray_labels(); }) {}

// Every item, the menu and the icon are made before the first slot is written, so a failure up to
// there returns with the state's slots untouched.
core::Status TrayController::setup_tray() {
  AppState& state = app_.state();
  const TraySnapshot snapshot = tray_snapshot(state);
  const auto& messages = locale_config::tray_messages(snapshot.locale);
  const std::string& open_text = open_app_text(messages, actions_.is_main_window_visible());
  const bool ask_available = state.ask_shortcut_available.load();
  const std::string& open_ask_text = ask_text(messages, ask_available, actions_.ask_native_state());
  const std::string& toggle_text = toggle_pet_text(messages, snapshot.pet_enabled);

  auto open_app = tray_.create_item(kOpenAppItem, open_text);
  if (!open_app) {
    return core::err(open_app.error());
  }
  auto ask = tray_.create_item(kOpenAskItem, open_ask_text);
  if (!ask) {
    return core::err(ask.error());
  }
  auto toggle = tray_.create_item(kTogglePetItem, toggle_text);
  if (!toggle) {
    return core::err(toggle.error());
  }
  auto scale =
      tray_.create_slider_item(kPetScaleItem, scale_item_text(messages, snapshot.pet_scale));
  if (!scale) {
    return core::err(scale.error());
  }
  auto quit = tray_.create_item(kQuitItem, messages.quit);
  if (!quit) {
    return core::err(quit.error());
  }

  configure_scale_slider(tray_, messages, open_text, toggle_text, snapshot.pet_scale);

  auto menu = tray_.create_menu({*open_app, *toggle, *scale, *quit});
  if (!menu) {
    return core::err(menu.error());
  }
  // The Ask item is created even when the shortcut is unavailable and then merely left out of the
  // menu, so that refresh_ask_item has a handle to insert later.
  if (ask_available) {
    if (auto inserted = (*menu)->insert(kAskItemPosition, *ask); !inserted) {
      return inserted;
    }
  }
  if (auto icon = tray_.load_icon(); !icon) {
    return icon;
  }

  store_slot(state.open_app_item, *open_app, "open app item");
  store_slot(state.ask_item, *ask, "Ask item");
  // Set before the menu is stored: refresh_ask_item leaves the flag alone while the menu slot is
  // empty, so a refresh that gets the menu also finds a flag that matches it.
  state.ask_item_in_menu.exchange(ask_available, std::memory_order_seq_cst);
  store_slot(state.tray_menu, *menu, "tray menu");
  store_slot(state.toggle_item, *toggle, "toggle item");
  store_slot(state.scale_item, *scale, "scale item");
  store_slot(state.quit_item, *quit, "quit item");

  platform::TrayItemOptions options;
  options.id = kTrayId;
  options.tooltip = kTrayTooltip;
  options.menu = *menu;
  options.on_icon_event = [this](platform::TrayIconEvent event) { on_icon_event(event); };
  options.on_menu_click = [this](std::string id) { on_menu_click(std::move(id)); };
  options.on_slider_scale = [this](double value) { on_slider_scale(value); };
  return tray_.show(std::move(options));
}

void TrayController::update_tray_labels() {
  AppState* state = app_.try_state();
  if (state == nullptr) {
    return; // no settings yet, so nothing to show
  }
  const TraySnapshot snapshot = tray_snapshot(*state);
  // These four handles are copied out so that no slot is locked while a text is set or the actions
  // are asked for the window states.
  auto open_app = copy_slot(state->open_app_item);
  auto toggle = copy_slot(state->toggle_item);
  auto ask = copy_slot(state->ask_item);
  auto quit = copy_slot(state->quit_item);
  const auto& messages = locale_config::tray_messages(snapshot.locale);

  // Chosen even without the items: the slider needs them.
  const std::string& open_text = open_app_text(messages, actions_.is_main_window_visible());
  const std::string& toggle_text = toggle_pet_text(messages, snapshot.pet_enabled);
  // Text errors are dropped: the next relabel tries again.
  if (open_app) {
    (void)open_app->set_text(open_text);
  }
  if (ask) {
    const bool available = state->ask_shortcut_available.load();
    (void)ask->set_text(ask_text(messages, available, actions_.ask_native_state()));
  }
  if (toggle) {
    (void)toggle->set_text(toggle_text);
  }
  if (quit) {
    (void)quit->set_text(messages.quit);
  }
  if (auto scale = state->scale_item.lock(); scale && **scale) {
    (void)(**scale)->set_text(scale_item_text(messages, snapshot.pet_scale));
  }
  configure_scale_slider(tray_, messages, open_text, toggle_text, snapshot.pet_scale);
}

void TrayController::on_icon_event(platform::TrayIconEvent event) {
  if (event == platform::TrayIconEvent::LeftClick) {
    (void)actions_.present_main_window();
  }
}

void TrayController::on_menu_click(std::string id) {
  runtime_.post([this, id = std::move(id)] { run_menu_action(id); });
}

void TrayController::on_slider_scale(double scale) {
  scale_queue_.submit(scale);
}

void TrayController::run_menu_action(const std::string& id) {
  // Menu actions report nothing to the user; their errors are dropped.
  if (id == kQuitItem) {
    actions_.request_exit(0);
  } else if (id == kOpenAppItem) {
    // The visibility is read again when the task runs, so the action follows the window's present
    // state even if the label clicked was older.
    if (actions_.is_main_window_visible()) {
      (void)actions_.hide_main_window();
    } else {
      (void)actions_.present_main_window();
    }
  } else if (id == kOpenAskItem) {
    // An unreadable state counts as not visible and takes the opening path. During the tutorial a
    // click with no visible Ask window does nothing.
    auto ask_state = actions_.ask_native_state();
    if (ask_state && ask_state->ask_visible) {
      (void)actions_.request_ask_window_close();
    } else if (!actions_.assistant_tutorial_shortcut()) {
      (void)app_.events().emit_to("main", kShortcutRequestedEvent, "null");
    }
  } else if (id == kTogglePetItem) {
    (void)actions_.toggle_pet();
  }
}

} // namespace zorlan::app::tray
