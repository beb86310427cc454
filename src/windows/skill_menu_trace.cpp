#include "windows/skill_menu_trace.h"

#include "app/app.h"
#include "core/log.h"
#include "core/tracing.h"

#include <fmt/format.h>

namespace zorlan::windows {
namespace {

// "some(value)", or "none" when the value could not be read.
template <class T, class Show> std::string or_none(const core::Result<T>& value, Show show) {
  return value ? fmt::format("some({})", show(*value)) : std::string("none");
}

// A decimal with at least one digit after the point: 2 reads "2.0", 1.25 stays "1.25".
std::string decimal(double value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eEn") == std::string::npos) {
    text += ".0";
  }
  return text;
}

} // namespace

void log_pet_skill_menu_trace(const app::App& app, std::string_view trace_id,
                              std::string_view stage, bool open, std::string_view label,
                              std::string_view detail) {
  // Off unless someone diagnoses the menu: no geometry is read for a line nobody reads.
  if (!core::tracing()) {
    return;
  }
  platform::WindowSystem& windows = app.window_system();
  const auto size = [](const platform::PhysicalSize& s) {
    return fmt::format("PhysicalSize {{ width: {}, height: {} }}", s.width, s.height);
  };
  core::log_raw(fmt::format(
      "[skills:menu:trace] timestamp_ms={} trace_id={} stage={} open={} scale_factor={} "
      "outer_position={} outer_size={} inner_size={} {}",
      app.clock().wall_ms(), trace_id, stage, open, or_none(windows.scale_factor(label), decimal),
      or_none(windows.outer_position(label),
              [](const platform::PhysicalPosition& p) {
                return fmt::format("PhysicalPosition {{ x: {}, y: {} }}", p.x, p.y);
              }),
      or_none(windows.outer_size(label), size), or_none(windows.inner_size(label), size), detail));
}

} // namespace zorlan::windows
