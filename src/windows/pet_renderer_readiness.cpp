/*
 * Checks the pet page's render reports and applies them to the shared readiness record, which
 * holds a target, a decoded and a presented mark. A target report opens an attempt; decoded and
 * presented reports count just for that same attempt, matched by identity and generation. The
 * command checks its input, reads the active pet, updates the record under its lock, and decides
 * the window's visibility after releasing it.
 */
#include "windows/pet_renderer_readiness.h"

#include "app/active_pet_selection.h"
#include "app/app_state.h"
#include "core/text.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

#include <algorithm>
#include <array>

namespace zorlan::windows {
namespace {

using app::PetRendererMark;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::optional<PetRendererReportStage> parse_renderer_stage(std::string_view name) {
  if (name == "target") {
    return PetRendererReportStage::Target;
  }
  if (name == "decoded") {
    return PetRendererReportStage::Decoded;
  }
  if (name == "presented") {
    return PetRendererReportStage::Presented;
  }
  return std::nullopt;
}

// Indexed by the enum's value, so the names must stay in the order of PetRendererReportOutcome.
std::string_view outcome_name(PetRendererReportOutcome outcome) {
  static constexpr std::array<std::string_view, 6> kNames{
      "applied",        "active_pet_mismatch", "stale_generation", "conflicting_identity",
      "missing_target", "target_mismatch"};
  return kNames[static_cast<std::size_t>(outcome)];
}

core::Result<app::PetRendererIdentity> pet_renderer_identity(std::string_view pet_id,
                                                             std::string_view asset_state_id) {
  const std::string_view trimmed = core::trim_white_space(pet_id);
  if (trimmed.empty()) {
    return core::err("pet renderer petId cannot be empty");
  }
  // The pet id is trimmed but this token is not, so a token with a space around it is refused, as
  // are uppercase digits.
  if (asset_state_id.size() != 8 || !std::ranges::all_of(asset_state_id, is_lower_hex)) {
    return core::err("pet renderer assetStateId must be an 8-character lowercase hex token");
  }
  return app::PetRendererIdentity{std::string(trimmed), std::string(asset_state_id)};
}

PetRendererReportOutcome apply_renderer_report(app::PetRendererReadiness& readiness,
                                               const PetRendererReport& report,
                                               std::string_view active_pet_id) {
  using Outcome = PetRendererReportOutcome;
  // Comes before the generation checks, so a report for another pet gets this answer however new
  // it is.
  if (report.identity.pet_id != active_pet_id) {
    return Outcome::ActivePetMismatch;
  }
  const PetRendererMark mark{report.identity, report.generation};
  const auto& target = readiness.target;
  if (report.stage == PetRendererReportStage::Target) {
    // With a target of generation 5, a report of 4 is stale, 5 is a repeat or a conflict, and 6
    // replaces the target.
    if (target && report.generation < target->generation) {
      return Outcome::StaleGeneration;
    }
    if (target && report.generation == target->generation) {
      // The same announcement again keeps what was decoded and presented since.
      return target->identity == report.identity ? Outcome::Applied : Outcome::ConflictingIdentity;
    }
    readiness.target = mark;
    readiness.decoded.reset();
    // When the frame is preserved, `presented` keeps the mark of the earlier attempt until the new
    // one is presented.
    if (!report.preserve_presented_frame) {
      readiness.presented.reset();
    }
    return Outcome::Applied;
  }
  if (!target) {
    return Outcome::MissingTarget;
  }
  // A newer generation that was never announced fails here too: the target report has to come
  // first.
  if (*target != mark) {
    return Outcome::TargetMismatch;
  }
  // A presented report also sets `decoded`, so it needs no decoded report before it. A decoded
  // report leaves `presented` alone.
  readiness.decoded = mark;
  if (report.stage == PetRendererReportStage::Presented) {
    readiness.presented = mark;
  }
  return Outcome::Applied;
}

core::Result<PetRendererReportOutcome>
set_pet_renderer_ready(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                       std::string_view window, std::string_view pet_id,
                       std::string_view asset_state_id, std::uint64_t generation, bool ready,
                       std::optional<PetRendererReportStage> stage, bool preserve_presented_frame) {
  if (window != kPetWindowLabel) {
    return core::err("pet renderer readiness can only be reported by the pet window");
  }
  if (generation == 0) {
    return core::err("pet renderer generation must be positive");
  }
  auto identity = pet_renderer_identity(pet_id, asset_state_id);
  if (!identity) {
    return core::err(identity.error());
  }
  // An explicit stage wins; `ready` is consulted when no stage was given.
  const PetRendererReport report{
      std::move(*identity), generation,
      stage.value_or(ready ? PetRendererReportStage::Presented : PetRendererReportStage::Target),
      preserve_presented_frame};
  auto active = app::effective_active_pet_id(state);
  if (!active) {
    return core::err(active.error());
  }
  PetRendererReportOutcome outcome;
  {
    auto readiness = state.pet_renderer_readiness.lock();
    if (!readiness) {
      return core::err(core::kPoisonedLock);
    }
    outcome = apply_renderer_report(**readiness, report, *active);
  }
  // A repeated announcement also answers Applied and so decides visibility again. If that fails
  // the command fails, but the record keeps the report.
  if (outcome == PetRendererReportOutcome::Applied) {
    if (auto decided = sync_pet_window_visibility(app, state, hooks); !decided) {
      return core::err(decided.error());
    }
  }
  return outcome;
}

} // namespace zorlan::windows
