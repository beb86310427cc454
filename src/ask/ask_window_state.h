#pragma once

// The Ask window's state that lives as long as the application: one record the application
// owns, so that each test starts from a fresh one.

#include "core/guarded.h"
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace zorlan::ask {

// Where the panel was placed beside the pet, in physical pixels: the pet stage's top-left and
// the panel's right and bottom edges right after the placement.
struct AskPetAnchor {
  platform::PhysicalPosition stage_corner;
  std::int64_t panel_right = 0;
  std::int64_t panel_bottom = 0;
};

// The panel's frame before it was expanded, in physical pixels.
struct AskExpandRestore {
  platform::PhysicalPosition position;
  platform::PhysicalSize size;
};

struct AskWindowState {
  // 0 until the first presentation; each fresh presentation takes the next value.
  std::atomic<std::uint64_t> presentation_id{0};
  core::Guarded<std::optional<AskPetAnchor>> pet_anchor;
  core::Guarded<std::optional<AskExpandRestore>> expand_restore;
};

} // namespace zorlan::ask
