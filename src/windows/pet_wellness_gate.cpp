/*
 * Maps the screensaver state to what the pet window may do, and queues the show that puts the pet
 * under the screensaver window. The two state tests must stay in step: whenever the
 * below-screensaver test is true, the gate answers Allow.
 */
#include "windows/pet_wellness_gate.h"

#include "app/app.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

namespace zorlan::windows {

WellnessGate pet_window_wellness_gate(const app::ScreensaverState& s, bool wellness_handoff) {
  if (s.mode == "wellness") {
    if (s.is_showing) {
      return s.screensaver_pet_retired ? WellnessGate::Hide : WellnessGate::Preserve;
    }
    // Not showing but still presented: a plain decision leaves the pet untouched, and only one
    // made for the hand-off may show it.
    if (s.wellness_presented) {
      return wellness_handoff ? WellnessGate::Allow : WellnessGate::Preserve;
    }
    return s.screensaver_pet_retired ? WellnessGate::Hide : WellnessGate::Allow;
  }
  // Outside wellness, these flags hide the pet even while `is_showing` is set, so they are tested
  // first.
  if (s.screensaver_presented || s.screensaver_pet_retired) {
    return WellnessGate::Hide;
  }
  if (s.is_showing) {
    return s.screensaver_presentation_started ? WellnessGate::Preserve : WellnessGate::Allow;
  }
  return WellnessGate::Allow;
}

bool pet_shows_below_screensaver(const app::ScreensaverState& s, bool wellness_handoff) {
  return wellness_handoff && s.mode == "wellness" && !s.is_showing && s.wellness_presented;
}

core::Status show_pet_overlay_window_below_screensaver(const app::App& app) {
  platform::PetPanel* panel = app.pet_panel();
  if (panel == nullptr || !app.window_system().has_window(kPetWindowLabel)) {
    return core::err("pet panel not found");
  }
  if (!app.window_system().has_window("screensaver")) {
    return core::err("screensaver window not found");
  }
  app.window_system().main_thread().post(
      [&app, panel, still_wanted = pet_not_hidden_since_now(app)] {
        // Compares the hide count taken at posting; a hide decided since then drops this show.
        if (!still_wanted()) {
          return;
        }
        (void)app.window_system().set_visible_on_all_workspaces(kPetWindowLabel, true);
        panel->show_below_window("screensaver");
      });
  return {};
}

} // namespace zorlan::windows
