/*
 * Stands in for the desktop with plain fields: one group sets how calls turn out, the other
 * records what the caller asked for. Some calls depend on earlier ones: showing needs a prepared
 * panel, and firing an event needs a receiver given to watch(). The foreground flag links
 * activation, ownership and the reported holder. No lock guards the fields.
 */
#pragma once

// A skill cursor desktop whose panel, system cursor and foreground the test holds. Pictures are
// read from the PNG header only (width and height), so a bad or oblong file is refused as the
// real one is.

#include "platform/skill_cursor_desktop.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace zorlan::test {

class FakeSkillCursorDesktop final : public platform::SkillCursorDesktop {
public:
  // What the desktop does.
  bool panel_creatable = true;
  bool hide_works = true;
  bool foreground = true;
  bool activation_granted = true;
  std::uint64_t painted_pixels = 64; // of the 8 × 8 image a capture answers
  bool capture_works = true;
  std::optional<platform::ForegroundHolder> holder;
  // Consulted by holder_exists() alone; setting `holder` does not add it here.
  std::set<platform::ForegroundHolder> existing;

  // What it was told.
  bool panel = false;
  std::optional<std::uint32_t> picture;
  double side = 0;
  std::optional<platform::PhysicalPosition> centre;
  bool is_shown = false;
  bool cursor_hidden = false;
  int activations = 0;
  std::vector<platform::ForegroundHolder> given;

  void fire(platform::SkillCursorDesktopEvent event,
            std::optional<platform::ForegroundHolder> other = std::nullopt) {
    // watch() must have been called first, as calling an empty std::function throws
    // std::bad_function_call.
    receiver_(event, other);
  }

  bool prepare_panel() override {
    // A panel once made stays, even if `panel_creatable` is turned off later.
    panel = panel || panel_creatable;
    return panel;
  }
  std::optional<std::uint32_t> set_picture(std::span<const std::uint8_t> png) override {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach just past the height: signature 8, chunk length 4, chunk type 4, width 4,
    // height 4.
    if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
      return std::nullopt;
    }
    // PNG numbers are big-endian: bytes 0, 0, 1, 0 read as 256.
    auto word = [&](std::size_t at) {
      return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
             std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    // Width is at 16 and height at 20. A refused file leaves the earlier picture in place.
    if (word(16) == 0 || word(16) != word(20)) {
      return std::nullopt;
    }
    picture = word(16);
    return picture;
  }
  void clear_picture() override { picture.reset(); }
  bool has_picture() override { return picture.has_value(); }
  void set_side(double points) override { side = points; }
  void centre_on(platform::PhysicalPosition pointer) override { centre = pointer; }
  // Showing before prepare_panel() has succeeded leaves this false, and a panel made later does
  // not show by itself.
  void set_shown(bool shown) override { is_shown = panel && shown; }
  bool shown() override { return is_shown; }
  std::optional<platform::SkillCursorPanelImage> capture_panel() override {
    if (!capture_works) {
      return std::nullopt;
    }
    platform::SkillCursorPanelImage image{std::vector<std::uint8_t>(8 * 8 * 4, 0), 8, 8, 0, 0, 8};
    // Sets the fourth byte of each painted pixel: 3 painted pixels set bytes 3, 7 and 11. The cap
    // at 64 keeps the index inside the 256-byte buffer.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(painted_pixels, 64); ++i) {
      image.pixels[i * 4 + 3] = 255;
    }
    return image;
  }
  bool hide_system_cursor() override {
    // A failed hide does not undo an earlier one, so this can answer false while the cursor is
    // still hidden.
    cursor_hidden = cursor_hidden || hide_works;
    return hide_works;
  }
  void show_system_cursor() override { cursor_hidden = false; }
  bool owns_foreground() override { return foreground; }
  void activate() override {
    ++activations;
    // A refused activation is still counted, and never takes away a foreground already held.
    foreground = foreground || activation_granted;
  }
  std::optional<platform::ForegroundHolder> foreground_holder() override {
    return foreground ? std::nullopt : holder;
  }
  bool holder_exists(platform::ForegroundHolder h) override { return existing.contains(h); }
  void give_foreground(platform::ForegroundHolder h) override { given.push_back(h); }
  void watch(std::function<void(platform::SkillCursorDesktopEvent,
                                std::optional<platform::ForegroundHolder>)>
                 receiver) override {
    receiver_ = std::move(receiver);
  }

private:
  std::function<void(platform::SkillCursorDesktopEvent, std::optional<platform::ForegroundHolder>)>
      receiver_;
};

} // namespace zorlan::test
