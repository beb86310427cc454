/*
 * Takes what the pet window reports about input and turns it into app state and window-system
 * calls. A region list passes through two stages: reading checks its JSON shape, and setting
 * checks counts and ranges before the list is stored and handed to the window system. Both setters
 * refuse a caller that is not the pet window before they touch anything.
 */
#include "windows/pet_input.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/json_read.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace zorlan::windows {
namespace {

namespace json = core::json;

constexpr std::array<std::string_view, 4> kRectKeys{"x", "y", "width", "height"};

// Both accepted forms fill the same array, whose slots follow the order of kRectKeys, and the
// result is built from it by position. Changing the order of the keys would therefore swap fields.
app::PetHintInputRect read_rect(const json::Value& v) {
  std::array<double, 4> values{};
  if (v.is_array()) {
    const auto& items = v.as_array();
    // The length is checked before reading, which keeps the index below within the four slots.
    if (items.size() != kRectKeys.size()) {
      json::fail(v, fmt::format("invalid length {}, expected struct PetHintInputRect with 4 "
                                "elements",
                                items.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      values[i] = json::read_f64(items[i]);
    }
    return {values[0], values[1], values[2], values[3]};
  }
  if (!v.is_object()) {
    json::fail_type(v, "struct PetHintInputRect");
  }
  std::array<bool, 4> seen{};
  for (const json::Member& member : v.as_object()) {
    const auto* key = std::find(kRectKeys.begin(), kRectKeys.end(), member.key);
    if (key == kRectKeys.end()) {
      json::fail(member.value, fmt::format("unknown field `{}`, expected one of `x`, `y`, "
                                           "`width`, `height`",
                                           member.key));
    }
    // The key's place in kRectKeys is its slot in the values, so members may come in any order:
    // "height" goes to slot 3 even when it comes first.
    const auto index = static_cast<std::size_t>(key - kRectKeys.begin());
    // A repeated key is refused instead of letting the last value win.
    if (seen[index]) {
      json::fail(member.value, fmt::format("duplicate field `{}`", member.key));
    }
    seen[index] = true;
    values[index] = json::read_f64(member.value);
  }
  for (std::size_t i = 0; i < kRectKeys.size(); ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", kRectKeys[i]));
    }
  }
  return {values[0], values[1], values[2], values[3]};
}

// The limits are inclusive except for a zero length: x = -16384 and width = 16384 pass, width = 0
// does not. Position and length are checked separately, so a right edge may lie beyond 16384.
bool valid_rect(const app::PetHintInputRect& r) {
  const auto coordinate = [](double v) {
    return std::isfinite(v) && std::abs(v) <= kMaxHintCoordinate;
  };
  const auto length = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxHintCoordinate; };
  return coordinate(r.x) && coordinate(r.y) && length(r.width) && length(r.height);
}

} // namespace

core::Status set_pet_ignore_cursor_events(const app::App& app, bool ignore) {
  return app.window_system().set_ignore_cursor_events(kPetWindowLabel, ignore);
}

core::Status set_pet_input_ready(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                                 std::string_view window, bool ready) {
  if (window != kPetWindowLabel) {
    return core::err("pet input readiness can only be reported by the pet window");
  }
  // Stored before the decision, so that the decision can take the new value into account. The flag
  // stays stored when the decision fails.
  state.pet_input_ready.store(ready);
  if (auto decided = sync_pet_window_visibility(app, state, hooks); !decided) {
    return core::err(decided.error());
  }
  return {};
}

bool valid_hint_input_regions(const std::vector<app::PetHintInputRect>& regions) {
  return regions.size() <= kMaxHintRegions && std::ranges::all_of(regions, valid_rect);
}

core::Status set_pet_hint_input_regions(const app::App& app, app::AppState& state,
                                        std::string_view window,
                                        std::optional<std::vector<app::PetHintInputRect>> regions) {
  if (window != kPetWindowLabel) {
    return core::err("hint input regions require the pet window");
  }
  if (regions && !valid_hint_input_regions(*regions)) {
    return core::err("invalid hint input regions");
  }
  // Converted before the regions are moved into the state below. No regions gives an empty list,
  // which is still passed on to replace the window system's earlier one.
  std::vector<platform::LogicalRect> hints;
  for (const app::PetHintInputRect& r : regions.value_or(std::vector<app::PetHintInputRect>{})) {
    hints.push_back({r.x, r.y, r.width, r.height});
  }
  {
    auto stored = state.pet_hint_input_regions.lock();
    if (!stored) {
      return core::err(core::kPoisonedLock);
    }
    **stored = std::move(regions);
  }
  // Outside the lock: the window system waits for the main thread.
  return app.window_system().set_drawn_pointer_region(kPetWindowLabel, std::move(hints));
}

// Only the shape is checked here: a negative width is read without error and is refused later by
// valid_hint_input_regions.
std::vector<app::PetHintInputRect> read_hint_input_regions(const json::Value& value) {
  return json::read_list<app::PetHintInputRect>(value, read_rect);
}

} // namespace zorlan::windows
