#pragma once

// The pet page's reports of its render attempts: which render it announced (target), whether
// that render's media is decoded, and whether a frame of it is on screen (presented). Late
// reports of an older attempt, of another pet or of a page that has since reloaded change
// nothing; they are answered with a word that says why.

#include "app/owner_records.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

enum class PetRendererReportStage : std::uint8_t { Target = 0, Decoded = 1, Presented = 2 };
enum class PetRendererReportOutcome : std::uint8_t {
  Applied,
  ActivePetMismatch,
  StaleGeneration,
  ConflictingIdentity,
  MissingTarget,
  TargetMismatch,
};

// "target", "decoded", "presented"; none for another name.
std::optional<PetRendererReportStage> parse_renderer_stage(std::string_view name);
// "applied", "active_pet_mismatch", ...
std::string_view outcome_name(PetRendererReportOutcome outcome);

core::Result<app::PetRendererIdentity> pet_renderer_identity(std::string_view pet_id,
                                                             std::string_view asset_state_id);

struct PetRendererReport {
  app::PetRendererIdentity identity;
  std::uint64_t generation = 0;
  PetRendererReportStage stage = PetRendererReportStage::Target;
  bool preserve_presented_frame = false;
};

// Applies one report to the record (the caller holds its lock).
PetRendererReportOutcome apply_renderer_report(app::PetRendererReadiness& readiness,
                                               const PetRendererReport& report,
                                               std::string_view active_pet_id);

// The command; decides the pet's visibility again after an applied report.
core::Result<PetRendererReportOutcome>
set_pet_renderer_ready(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                       std::string_view window, std::string_view pet_id,
                       std::string_view asset_state_id, std::uint64_t generation, bool ready,
                       std::optional<PetRendererReportStage> stage, bool preserve_presented_frame);

} // namespace zorlan::windows
