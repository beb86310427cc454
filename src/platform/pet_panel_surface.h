#pragma once

// The pet's panel and its snapshot cover, as the frame and lease code drives them. The cover is
// a second top-level panel stacked just above the pet that passes every click through; while a
// frame change or a video swap is under way it shows a still image of the pet where the pet
// was, so that the change is never seen half done.
//
// Frames are in the desktop's logical points with y growing downwards (a frame's x and y are
// its top-left corner). Every call is made on the main thread; none of them waits for the
// window manager.

#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorlan::platform {

struct PanelFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PanelFrame&, const PanelFrame&) = default;
};

// An image as the window server shows a window: 8-bit RGBA with premultiplied alpha, the alpha
// byte last, the top row first and rows packed without padding.
struct RgbaImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class PetPanelSurface {
public:
  virtual ~PetPanelSurface() = default;

  // The pet panel's frame; none when the panel is gone.
  virtual std::optional<PanelFrame> pet_frame() = 0;
  // Applies the frame at once, without animation.
  virtual void set_pet_frame(const PanelFrame& frame) = 0;
  // The panel's opacity, 0 to 1. A nearly transparent panel (0.001) keeps its place in the
  // stacking order and keeps rendering; it only stops being seen.
  virtual double pet_alpha() = 0;
  virtual void set_pet_alpha(double alpha) = 0;
  // Device pixels per point of the panel's screen.
  virtual double pet_backing_scale() = 0;
  // Lays the page out at the panel's current size and repaints it.
  virtual void refresh_pet() = 0;
  // Orders the pet panel in (shows it when hidden) in front of the windows kept on top, without
  // activating it.
  virtual void raise_pet() = 0;
  // Orders the pet panel in directly below the window labelled `reference`; nothing happens
  // when that window does not exist.
  virtual void lower_pet_below(std::string_view reference) = 0;

  // Creates the cover on first use, with `frame` as its frame; true when it was created now.
  virtual bool ensure_cover(const PanelFrame& frame) = 0;
  virtual bool has_cover() = 0;
  // Shows the cover on the workspaces the pet is shown on, stacked just above the pet panel.
  virtual void raise_cover() = 0;
  virtual std::optional<PanelFrame> cover_frame() = 0;
  virtual void set_cover_frame(const PanelFrame& frame) = 0;
  virtual void set_cover_alpha(double alpha) = 0;
  // Ordered in (an idle cover at 0.001 counts as shown).
  virtual bool cover_visible() = 0;
  // Shown on the workspace the user is looking at.
  virtual bool cover_on_active_workspace() = 0;

  // Grabs the pet panel's current content as an image kept for show_capture; answers the
  // image's size in device pixels, or none when no image could be made.
  virtual std::optional<PhysicalSize> capture_pet() = 0;
  // The pet panel alone, and the cover alone, as they are on screen; none when no image could
  // be taken (the window is gone or not shown).
  virtual std::optional<RgbaImage> grab_pet() = 0;
  virtual std::optional<RgbaImage> grab_cover() = 0;
  // The pet panel is shown on the workspace the user is looking at.
  virtual bool pet_on_active_workspace() = 0;
  // Puts the last capture into the cover, drawn at `image_frame` (relative to the cover's
  // top-left, in points) and clipped to the cover.
  virtual void show_capture(const PanelFrame& image_frame) = 0;
};

} // namespace zorlan::platform
