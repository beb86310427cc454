#pragma once

// The tray as the application sees it: builds the menu once at start-up, recomputes every text
// when something they show changes, and runs what the icon and the items are clicked for.

#include "app/app.h"
#include "app/tray/scale_queue.h"
#include "app/tray/tray_actions.h"
#include "core/executor.h"
#include "platform/tray.h"

#include <string>

namespace zorlan::app::tray {

class TrayController final : public TrayLabels {
public:
  // Tasks run on `runtime`; the controller must outlive them.
  TrayController(App& app, TrayActions& actions, platform::Tray& tray, core::Executor& runtime);

  // Once, as the last start-up step, on the main thread, after the state is registered.
  // Answers the desktop's error when an item, the menu, the icon or the tray item cannot be
  // made; a poisoned slot lock stops the process.
  core::Status setup_tray();

  // Any thread; never fails. Before setup_tray only the slider hears of the texts.
  void update_tray_labels() override;

  // Main thread: a left click brings the main window forward; other clicks do nothing.
  void on_icon_event(platform::TrayIconEvent event);
  // Main thread: the item's action runs as a task of its own on the runtime.
  void on_menu_click(std::string id);
  // Main thread: a value from the slider, applied through the scale queue.
  void on_slider_scale(double scale);

private:
  void run_menu_action(const std::string& id);

  App& app_;
  TrayActions& actions_;
  platform::Tray& tray_;
  core::Executor& runtime_;
  ScaleQueue scale_queue_;
};

} // namespace zorlan::app::tray
