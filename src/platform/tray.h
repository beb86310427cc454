#pragma once

// The application's item in the desktop's tray: its menu items, its menu, and the pet-size
// item that the desktop shows as a caption over a slider.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::platform {

// Handles are shared: copying one never copies the item.
class TrayMenuItem {
public:
  virtual ~TrayMenuItem() = default;
  // The identifier its click reports.
  virtual const std::string& id() const = 0;
  // Safe from any thread; the menu shows the change on the main thread.
  virtual core::Status set_text(std::string_view text) = 0;
};

class TrayMenu {
public:
  virtual ~TrayMenu() = default;
  // Safe from any thread. Inserting an item already in the menu, or at a position past its
  // end, and removing one that is not in it, fail.
  virtual core::Status insert(std::size_t position, const std::shared_ptr<TrayMenuItem>& item) = 0;
  virtual core::Status remove(const std::shared_ptr<TrayMenuItem>& item) = 0;
};

enum class TrayIconEvent : std::uint8_t {
  LeftClick, // the plain click that brings the main window forward
  Other,     // right, middle and double clicks
};

// What the slider needs to know of the tray's texts, and the scale it shows.
struct TraySliderTexts {
  std::string open_app;
  std::string toggle_pet;
  std::string scale;
  std::string quit;
};

struct TrayItemOptions {
  std::string id;
  std::string tooltip;
  std::shared_ptr<TrayMenu> menu;
  std::function<void(TrayIconEvent)> on_icon_event;  // on the main thread
  std::function<void(std::string id)> on_menu_click; // on the main thread
  std::function<void(double scale)> on_slider_scale; // on the main thread; 0.25 to 1.8
};

// The desktop's tray. Items, the menu, the icon and the tray item are made on the main thread.
class Tray {
public:
  virtual ~Tray() = default;
  virtual core::Result<std::shared_ptr<TrayMenuItem>> create_item(std::string_view id,
                                                                  std::string_view text) = 0;
  // The pet-size item: a caption over a slider from 25 to 180 percent.
  virtual core::Result<std::shared_ptr<TrayMenuItem>> create_slider_item(std::string_view id,
                                                                         std::string_view text) = 0;
  virtual core::Result<std::shared_ptr<TrayMenu>>
  create_menu(const std::vector<std::shared_ptr<TrayMenuItem>>& items) = 0;
  virtual core::Status load_icon() = 0;
  // Shows the tray item with the loaded icon and the menu; it stays for the process's life.
  virtual core::Status show(TrayItemOptions options) = 0;
  // Safe from any thread: the slider's caption stem and the scale it shows (0.25 to 1.8).
  virtual void configure_slider(const TraySliderTexts& texts, double scale) = 0;
};

} // namespace zorlan::platform
