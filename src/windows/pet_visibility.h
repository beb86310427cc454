#pragma once

// Whether the pet is on the desktop. Nothing shows or hides the pet window directly: each owner
// changes its own state and asks for a new decision, which reads every input afresh, hides or
// shows the panel, sets whether clicks pass through it, and resizes and places a hidden pet
// before it is shown. A visible pet is never moved by a decision.

#include "app/settings.h"
#include "core/main_thread.h"
#include "core/result.h"
#include "platform/geometry.h"
#include "windows/pet_wellness_gate.h"

#include <functional>
#include <optional>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

inline constexpr const char* kPetWindowNotFound = "pet window not found";
inline constexpr const char* kPetPanelNotFound = "pet panel not found";

// The entry for every other part: a decision now, or when whoever holds the pet window lets it
// go. Answers the settings the decision was made with.
// What the show/hide decision reads: each input under its own lock, released before the next
// is taken. The display state reports the same inputs.
struct PetVisibilityInputs {
  app::Settings settings;
  bool has_available_pet = false;
  WellnessGate gate = WellnessGate::Allow;
  bool below_screensaver = false;
  bool timed_away = false;
  bool move_in_suppressed = false;
  bool desktop_overlay = false;
  bool assistant_tutorial = false;

  bool wanted() const { return has_available_pet && settings.pet_enabled; }
};

core::Result<PetVisibilityInputs> read_pet_visibility_inputs(app::AppState& state,
                                                             bool wellness_handoff);

// A pet of the settings, or of the loaded account's cache.
core::Result<bool> has_available_pet(app::AppState& state, const app::Settings& settings);

core::Result<app::Settings> sync_pet_window_visibility(const app::App& app, app::AppState& state,
                                                       PetWindowHooks& hooks);

// Every holder of the visibility writer runs on the main thread, where the decision's window
// calls need no hop: a worker that held the writer while it waited for the main thread would
// freeze a main thread waiting for the writer. Callers off the main thread wait on call()
// holding no lock.
core::MainThread& pet_visibility_thread(const app::App& app);

// Takes the visibility writer and decides, on the main thread. Called from another thread, it
// then stores a shown pet's new place and answers a failed write; called on the main thread, it
// leaves that write to the blocking pool, which logs a failure.
core::Result<app::Settings>
sync_pet_window_visibility_inner(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                                 bool skip_prepare, bool wellness_handoff);
// The decision itself, for callers that hold the visibility writer (on the main thread). A shown
// pet's new place is stored by a task on the blocking pool: given `place_to_store`, the caller
// stores it itself once it has released the writer.
core::Result<app::Settings> sync_pet_window_visibility_inner_with_writer_held(
    const app::App& app, app::AppState& state, PetWindowHooks& hooks, bool skip_prepare,
    bool wellness_handoff,
    std::optional<platform::PhysicalPosition>* place_to_store = nullptr);

// Resizes and places the hidden pet window before a show; answers the stage point it used.
core::Result<std::optional<platform::PhysicalPosition>>
prepare_pet_window_for_show(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                            const app::Settings& settings);

// True until a decision hides the pet: a show queued now asks it when it runs, so a later hide
// wins over it.
std::function<bool()> pet_not_hidden_since_now(const app::App& app);

// Orders the pet panel in, queued behind the frame changes already waiting on the main thread.
core::Status show_pet_overlay_window(const app::App& app);

// Brings an expected-visible pet to the front again; never hides, resizes or changes
// click-through.
core::Status reassert_pet_window_if_expected(const app::App& app, app::AppState& state);

// The user's switch, each answering the decision's settings.
core::Result<app::Settings> show_pet_window(const app::App& app, app::AppState& state,
                                            PetWindowHooks& hooks);
core::Result<app::Settings> show_pet_inner(const app::App& app, app::AppState& state,
                                           PetWindowHooks& hooks);
core::Result<app::Settings> hide_pet_inner(const app::App& app, app::AppState& state,
                                           PetWindowHooks& hooks);
core::Result<app::Settings> toggle_pet_inner(const app::App& app, app::AppState& state,
                                             PetWindowHooks& hooks);

} // namespace zorlan::windows
