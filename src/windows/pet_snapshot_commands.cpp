/*
 * Answers the pet page's commands about snapshot leases and surface evidence by passing them to
 * the pet panel. A handler reads its arguments by position, fetches the panel and, where the stage
 * matters, the layout in force, then turns the panel's answer into a JSON reply or a rejection.
 * The panel is looked up per call, not kept, so a command that needs it is rejected while there is
 * none. Generations travel between page and panel as plain numbers, with zero standing for no
 * lease.
 */
#include "windows/pet_snapshot_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "platform/pet_panel.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_surface_evidence.h"
#include "windows/pet_window_layout.h"

#include <any>
#include <fmt/format.h>
#include <utility>

namespace zorlan::windows {
namespace {

using app::commands::Call;
using app::commands::Reply;
using platform::PetSnapshotLeaseOwner;

// Matching is exact, so "Geometry" gives nullopt. A name added here also belongs in the message of
// read_lease_owner.
std::optional<PetSnapshotLeaseOwner> parse_lease_owner(std::string_view name) {
  if (name == "skill-menu") {
    return PetSnapshotLeaseOwner::SkillMenu;
  }
  if (name == "video-handoff") {
    return PetSnapshotLeaseOwner::VideoHandoff;
  }
  if (name == "geometry") {
    return PetSnapshotLeaseOwner::Geometry;
  }
  return std::nullopt;
}

// The panel and the stage of the layout in force, for the commands that look at the stage.
struct PanelAndStage {
  platform::PetPanel* panel = nullptr;
  platform::StageFractions stage;
};

// The panel is asked for first, so its error wins when the layout is unavailable too. The pointer
// is borrowed from the app.
core::Result<PanelAndStage> panel_and_stage(Call& call) {
  auto panel = available_pet_panel(call.app());
  if (!panel) {
    return core::err(panel.error());
  }
  auto layout = current_pet_window_layout(call.state());
  if (!layout) {
    return core::err(layout.error());
  }
  return PanelAndStage{*panel, stage_fractions(*layout)};
}

// Argument 0 is a trace id that is only checked, argument 1 the generation to end. The reply is
// null whether or not that generation was still held, so a late or repeated finish is no error.
Reply finish_geometry_transition(Call& call) {
  if (!valid_pet_trace_id(call.text(0))) {
    return app::commands::reject(kInvalidPetTraceId);
  }
  auto panel = available_pet_panel(call.app());
  if (!panel) {
    return app::commands::reject(panel.error());
  }
  (*panel)->finish_frame_transition(call.unsigned_integer(1), /*geometry=*/true);
  return app::commands::resolve_null();
}

Reply lease_is_active(Call& call) {
  const auto owner = call.record<PetSnapshotLeaseOwner>(0);
  const std::uint64_t generation = call.unsigned_integer(1);
  // Zero is never issued as a generation, so the answer is false even without a panel.
  if (generation == 0) {
    return app::commands::resolve("false");
  }
  auto panel = available_pet_panel(call.app());
  if (!panel) {
    return app::commands::reject(panel.error());
  }
  const bool active =
      (*panel)->snapshot_lease_is_active(static_cast<std::uint8_t>(owner), generation);
  return app::commands::resolve(active ? "true" : "false");
}

Reply begin_video_handoff(Call& call) {
  auto target = panel_and_stage(call);
  if (!target) {
    return app::commands::reject(target.error());
  }
  const auto& stage = target->stage;
  const std::int64_t answer =
      target->panel->begin_video_handoff(stage.left, stage.width, stage.height);
  // The refusal is tested before the general failure so that the page can tell a cover still in
  // use, worth waiting for, from a capture that failed.
  if (answer == platform::kVideoHandoffRefused) {
    return app::commands::reject(kVideoHandoffWaiting);
  }
  if (answer <= 0) {
    return app::commands::reject(kVideoHandoffCaptureFailed);
  }
  return app::commands::resolve(fmt::format("{}", answer));
}

Reply finish_video_handoff(Call& call, MainWindowHooks& hooks) {
  auto panel = available_pet_panel(call.app());
  if (!panel) {
    return app::commands::reject(panel.error());
  }
  (*panel)->finish_video_handoff(call.unsigned_integer(0));
  // Whatever the generation, the cover may be gone now.
  hooks.retry_pending_pet_skill_tutorial_geometry_close();
  return app::commands::resolve_null();
}

Reply stage_evidence(Call& call) {
  auto target = panel_and_stage(call);
  if (!target) {
    return app::commands::reject(target.error());
  }
  return app::commands::resolve(
      to_json(stage_surface_evidence(target->panel->stage_surface_evidence(target->stage))));
}

Reply handoff_evidence(Call& call) {
  const std::uint64_t generation = call.unsigned_integer(0);
  // Evidence belongs to one hand-off, so a zero generation is rejected before the panel or the
  // layout is looked up.
  if (generation == 0) {
    return app::commands::reject(kHandoffEvidenceNeedsGeneration);
  }
  auto target = panel_and_stage(call);
  if (!target) {
    return app::commands::reject(target.error());
  }
  return app::commands::resolve(
      to_json(target->panel->video_handoff_surface_evidence(generation, target->stage)));
}

Reply surface_bounds(Call& call) {
  auto panel = available_pet_panel(call.app());
  if (!panel) {
    return app::commands::reject(panel.error());
  }
  const auto trace = (*panel)->capture_surface_bounds();
  return trace ? app::commands::resolve(to_json(*trace)) : app::commands::resolve_null();
}

} // namespace

PetSnapshotLeaseOwner read_lease_owner(const core::json::Value& v) {
  const std::string name = core::json::read_string(v);
  const auto owner = parse_lease_owner(name);
  // The call to fail throws, so the dereference below is reached only with a known owner. For
  // "menu" the message quotes that name beside the accepted ones.
  if (!owner) {
    core::json::fail(v, fmt::format("unknown variant `{}`, expected one of `skill-menu`, "
                                    "`video-handoff`, `geometry`",
                                    name));
  }
  return *owner;
}

core::Result<platform::PetPanel*> available_pet_panel(const app::App& app) {
  platform::PetPanel* panel = app.pet_panel();
  if (panel == nullptr) {
    return core::err(kPetPanelUnavailable);
  }
  return panel;
}

core::Status bind_pet_snapshot_commands(app::commands::Dispatcher& dispatcher,
                                        MainWindowHooks& hooks) {
  // The type stored in the std::any must be the one lease_is_active asks call.record for.
  dispatcher.add_record_reader("PetSnapshotLeaseOwner", [](const core::json::Value& v) {
    return std::any(read_lease_owner(v));
  });
  // Only the hand-off's finish needs the hooks, so a lambda holds them by reference; the other
  // handlers are bound as plain functions.
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"finish_pet_geometry_transition", finish_geometry_transition},
      {"is_pet_snapshot_lease_active", lease_is_active},
      {"begin_pet_video_handoff_transition", begin_video_handoff},
      {"finish_pet_video_handoff_transition",
       [&hooks](Call& call) { return finish_video_handoff(call, hooks); }},
      {"get_pet_stage_surface_evidence", stage_evidence},
      {"get_pet_video_handoff_surface_evidence", handoff_evidence},
      {"capture_pet_window_surface_bounds", surface_bounds},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::windows
