#pragma once

// What the skill cursor needs from the desktop: a small panel that carries the cursor's
// picture above every window, the system cursor's hiding, and the foreground. Every member is
// called on the main thread, and events are delivered there.

#include "platform/geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zorlan::platform {

// Another application's window that held the foreground (an X window id here).
using ForegroundHolder = std::uint64_t;

// An image of the cursor panel as it was rendered: 8-bit RGBA with premultiplied alpha, the top
// row first, rows packed; its frame in points on the desktop.
struct SkillCursorPanelImage {
  std::vector<std::uint8_t> pixels;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  double x = 0;
  double y = 0;
  double side = 0;
};

enum class SkillCursorDesktopEvent : std::uint8_t {
  resigned_active, // this application lost the foreground
  became_active,   // this application gained it
  other_activated, // another application took the foreground (its holder given)
  will_terminate,  // the application is quitting
};

class SkillCursorDesktop {
public:
  virtual ~SkillCursorDesktop() = default;

  // Creates the panel the first time; true when it exists afterwards.
  virtual bool prepare_panel() = 0;
  // Decodes a PNG into the panel's picture; its pixel width, or none when it cannot be decoded
  // or is not square (the panel is left as it was).
  virtual std::optional<std::uint32_t> set_picture(std::span<const std::uint8_t> png) = 0;
  virtual void clear_picture() = 0;
  virtual bool has_picture() = 0;
  // The square panel's side in points.
  virtual void set_side(double points) = 0;
  // Places the panel's centre on a desktop point given in physical pixels.
  virtual void centre_on(PhysicalPosition pointer) = 0;
  // Shown at full strength, or out of sight while it stays ready.
  virtual void set_shown(bool shown) = 0;
  virtual bool shown() = 0;
  // The panel as rendered, for the check that it really painted; none when it cannot be taken.
  virtual std::optional<SkillCursorPanelImage> capture_panel() = 0;

  // Hides the system cursor everywhere; false when the desktop cannot.
  virtual bool hide_system_cursor() = 0;
  virtual void show_system_cursor() = 0;

  // This application is active and holds the foreground.
  virtual bool owns_foreground() = 0;
  // Asks for the foreground for this application.
  virtual void activate() = 0;
  // The holder of the foreground when it is not this application.
  virtual std::optional<ForegroundHolder> foreground_holder() = 0;
  // The holder still exists.
  virtual bool holder_exists(ForegroundHolder holder) = 0;
  virtual void give_foreground(ForegroundHolder holder) = 0;

  // One receiver of the application events; `holder` only with other_activated.
  virtual void
  watch(std::function<void(SkillCursorDesktopEvent, std::optional<ForegroundHolder> holder)>
            receiver) = 0;
};

} // namespace zorlan::platform
