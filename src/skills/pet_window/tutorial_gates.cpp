/*
 * Decides whether a skill tutorial may go on, from its arguments and from the shared state of
 * account, settings and pet window. The checks take their locks briefly, one at a time, and answer
 * the first failure as an error text. Nothing stays locked afterwards, so an answer describes the
 * moment of the call, and a later step has to ask again.
 */
#include "skills/pet_window/tutorial_gates.h"

#include "app/app.h"
#include "app/app_state.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_move_in.h"
#include "windows/pet_visibility.h"
#include "windows/pet_wellness_gate.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zorlan::skills {
namespace {

// The count must match the list: a missing entry would be filled with an empty view, and the empty
// id would then pass.
constexpr std::array<std::string_view, 6> kSkillTutorialIds = {
    "sit", "beg", "high-five", "wand-watch", "snack-watch", "walk-off-screen"};
constexpr std::size_t kMaxCorrelationIdBytes = 128;

// Plain ranges keep the locale out of it and refuse every byte outside ASCII.
bool correlation_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':' || c == '_';
}

} // namespace

core::Result<SkillTutorialAccountPet> read_skill_tutorial_account_pet(app::AppState& state) {
  SkillTutorialAccountPet pet;
  {
    auto cache = state.user_pet_cache.lock();
    if (!cache) {
      return core::err(core::kPoisonedLock);
    }
    // Without a loaded account both fields keep their defaults, which is an answer and not an
    // error.
    if (const auto& runtime = **cache) {
      pet.account_uid = runtime->account_uid;
      pet.active_pet = runtime->cache.active_pet_id.value_or("");
    }
  }
  if (!state.settings.lock()) {
    return core::err(core::kPoisonedLock);
  }
  return pet;
}

core::Status validate_skill_tutorial_id(std::string_view skill_id) {
  if (std::ranges::find(kSkillTutorialIds, skill_id) == kSkillTutorialIds.end()) {
    return core::err(fmt::format("invalid skill tutorial id: {}", skill_id));
  }
  return {};
}

core::Status validate_skill_tutorial_correlation_id(std::string_view correlation_id) {
  // The empty text needs its own test, since `all_of` holds for an empty range.
  if (correlation_id.empty() || correlation_id.size() > kMaxCorrelationIdBytes ||
      !std::ranges::all_of(correlation_id, correlation_byte)) {
    return core::err(kInvalidCorrelationId);
  }
  return {};
}

core::Status require_active_skill_tutorial_pet(app::AppState& state, std::string_view pet_id) {
  auto pet = read_skill_tutorial_account_pet(state);
  if (!pet) {
    return core::err(pet.error());
  }
  if (pet->active_pet != pet_id) {
    return core::err(kTutorialPetNotActive);
  }
  return {};
}

core::Status require_current_skill_tutorial_presentation(
    const app::App& app, app::AppState& state, const SkillTutorialPresentationContext& context) {
  auto pet = read_skill_tutorial_account_pet(state);
  if (!pet) {
    return core::err(pet.error());
  }
  // Two absent uids compare equal, so a presentation begun without an account stays current until
  // one is loaded.
  const bool current =
      state.skill_tutorial_presentation_sequence.load() == context.epoch &&
      windows::main_window_presentation_id() == context.main_window_presentation_id &&
      windows::is_main_window_visible(app) && pet->account_uid == context.account_uid &&
      pet->active_pet == context.pet_id;
  if (!current) {
    return core::err(kPresentationNotCurrent);
  }
  return {};
}

core::Status require_clear_skill_tutorial_reveal_gate(app::AppState& state) {
  app::Settings copy;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    // Copied so that the pet lookup below runs with the settings lock released.
    copy = **settings;
  }
  auto has_pet = windows::has_available_pet(state, copy);
  if (!has_pet) {
    return core::err(has_pet.error());
  }
  bool wellness_allows = false;
  {
    auto screensaver = state.screensaver.lock();
    if (!screensaver) {
      return core::err(core::kPoisonedLock);
    }
    wellness_allows = windows::pet_window_wellness_gate(**screensaver, /*wellness_handoff=*/false) ==
                      windows::WellnessGate::Allow;
  }
  bool away = false;
  {
    auto gate = state.skill_away_request.lock();
    if (!gate) {
      return core::err(core::kPoisonedLock);
    }
    // A claim by any request counts, whatever its id.
    away = (*gate)->has_value();
  }
  auto moving_in = windows::pet_move_in_suppresses_active_pet(state);
  if (!moving_in) {
    return core::err(moving_in.error());
  }
  // The coordinator's lock is never poisoned: only plain stores happen under it.
  if (state.desktop_overlays.snapshot().any() || state.assistant_tutorial_active.load()) {
    return core::err(kPetWindowSuppressed);
  }
  // Taken to detect poison; the readiness itself is not read.
  if (!state.pet_renderer_readiness.lock()) {
    return core::err(core::kPoisonedLock);
  }
  // Judged last, so an error met while reading these states is reported ahead of a suppressed
  // window.
  if (!wellness_allows || *moving_in || !*has_pet || !copy.pet_enabled || away) {
    return core::err(kPetWindowSuppressed);
  }
  return {};
}

} // namespace zorlan::skills
