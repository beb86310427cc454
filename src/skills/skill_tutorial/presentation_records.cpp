/*
 * Translates the tutorial's records from and to JSON: it reads the button anchor out of a request
 * and writes the event sent to the pet. The reader picks the target member by a field's index in a
 * table, so table and switch must keep the same order. The writer emits compact text with the keys
 * of each object in alphabetical order.
 */
#include "skills/skill_tutorial/presentation_records.h"

#include "core/json_closed_record.h"
#include "core/json_read.h"
#include "core/json_writer.h"

#include <array>
#include <cmath>
#include <string_view>

namespace zorlan::skills {
namespace {

using core::json::FieldSpec;
using core::json::Presence;

// The position in this table is the index passed to the reader's callback: `viewportWidth`, for
// example, arrives as index 2. Inserting a row shifts the cases after it.
constexpr std::array<FieldSpec, 5> kAnchorFields = {{
    {"clientX", Presence::Required},
    {"clientY", Presence::Required},
    {"viewportWidth", Presence::Required},
    {"viewportHeight", Presence::Required},
    {"mainPresentationId", Presence::Optional},
}};

// Coordinates are signed because a monitor left of or above the primary one has negative
// positions; sizes are written unsigned.
void write_point(core::json::Writer& w, std::int32_t x, std::int32_t y) {
  w.begin_object();
  w.key("x");
  w.integer(x);
  w.key("y");
  w.integer(y);
  w.end_object();
}

// Height first, as the pages read it.
void write_size(core::json::Writer& w, std::uint32_t width, std::uint32_t height) {
  w.begin_object();
  w.key("height");
  w.unsigned_integer(height);
  w.key("width");
  w.unsigned_integer(width);
  w.end_object();
}

} // namespace

SkillTutorialAnchorArgument read_skill_tutorial_anchor(const core::json::Value& v) {
  SkillTutorialAnchorArgument anchor;
  core::json::read_closed_record(
      v, "SkillTutorialAnchor", kAnchorFields,
      [&anchor](std::size_t index, const core::json::Value& field) {
        switch (index) {
        case 0:
          anchor.point.client_x = core::json::read_f64(field);
          break;
        case 1:
          anchor.point.client_y = core::json::read_f64(field);
          break;
        case 2:
          anchor.point.viewport_width = core::json::read_f64(field);
          break;
        case 3:
          anchor.point.viewport_height = core::json::read_f64(field);
          break;
        default:
          // Index 4, the optional id. An explicit null is treated like a missing key and leaves
          // the default in place.
          if (!field.is_null()) {
            anchor.main_presentation_id = core::json::read_u64(field);
          }
        }
      },
      core::json::UnknownKeys::ignore);
  return anchor;
}

std::string skill_tutorial_event_json(const SkillTutorialEvent& event) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("cancelledTimedAwayRequestId");
  // Hands over a pointer to the event's own string, or null when no timed-away Skill was
  // cancelled.
  w.optional_string(event.cancelled_timed_away_request_id
                        ? &*event.cancelled_timed_away_request_id
                        : nullptr);
  w.key("correlationId");
  w.string(event.correlation_id);
  w.key("mainWindow");
  w.begin_object();
  w.key("focused");
  w.boolean(event.main_window.focused);
  w.key("moved");
  // A constant, as is `petWindowVisible` below: the record has no field for either.
  w.boolean(false);
  w.key("position");
  write_point(w, event.main_window.x, event.main_window.y);
  w.key("size");
  write_size(w, event.main_window.width, event.main_window.height);
  w.end_object();
  w.key("petId");
  w.string(event.pet_id);
  w.key("petWindowVisible");
  w.boolean(true);
  w.key("sameMonitor");
  w.boolean(event.same_monitor);
  w.key("showHint");
  w.boolean(event.show_hint);
  w.key("skillId");
  w.string(event.skill_id);
  w.key("targetMonitor");
  w.begin_object();
  w.key("position");
  write_point(w, event.target_monitor.x, event.target_monitor.y);
  w.key("scaleFactor");
  // Factors below 1 are raised to 1.0, so 0.75 is written as 1.0 while 1.5 is kept.
  const double f = event.target_monitor.scale_factor;
  w.floating(f >= 1.0 ? f : 1.0); // NaN fails the comparison too
  w.key("size");
  write_size(w, event.target_monitor.width, event.target_monitor.height);
  w.end_object();
  w.key("tutorialVersion");
  w.string(kSkillTutorialVersion);
  w.end_object();
  return out;
}

} // namespace zorlan::skills
