/*
 * Binds the five skill tutorial commands to the dispatcher and turns their results into replies.
 * The handlers unpack the arguments and leave the work to the geometry, close, presenter and
 * hand-off functions. Three are bound in one group with no lane named; presenting and finishing
 * are bound one by one on the blocking lane.
 */
#include "skills/skill_tutorial/skill_tutorial_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "skills/pet_window/tutorial_gates.h"
#include "skills/skill_tutorial/handoff_finish.h"
#include "skills/skill_tutorial/presentation.h"
#include "skills/skill_tutorial/tutorial_geometry.h"

#include <any>
#include <memory>

namespace zorlan::skills {
namespace {

using app::commands::Call;
using app::commands::Lane;
using app::commands::Reply;

constexpr const char* kOpenOnlyByPresentation =
    "pet tutorial geometry can only be opened by native presentation";

// False is a resolved answer, not a rejection: acknowledging an id that owns no geometry resolves
// to `false`, while a poisoned lock rejects with its error text.
Reply bool_reply(const core::Result<bool>& answer) {
  return answer ? app::commands::resolve(*answer ? "true" : "false")
                : app::commands::reject(answer.error());
}

} // namespace

core::Status bind_skill_tutorial_commands(app::commands::Dispatcher& dispatcher,
                                          const TutorialGeometryServices& services) {
  // The handlers run after this function has returned, so they capture this copy and not the
  // reference parameter.
  const TutorialGeometryServices s = services;
  // The std::any must hold a SkillTutorialAnchorArgument, the type the present handler asks for
  // with call.record.
  dispatcher.add_record_reader("SkillTutorialAnchor", [](const core::json::Value& v) {
    return std::any(read_skill_tutorial_anchor(v));
  });
  // The callers' windows are checked by the table before these run.
  auto set_open = [s](Call& call) {
    // True is refused before the correlation id is looked at, so a page can close the geometry
    // through this command but not open it.
    if (call.boolean(0)) {
      return app::commands::reject(kOpenOnlyByPresentation);
    }
    if (auto valid = validate_skill_tutorial_correlation_id(call.text(1)); !valid) {
      return app::commands::reject(valid.error());
    }
    return bool_reply(schedule_pet_skill_tutorial_geometry_close(s, call.text(1)));
  };
  auto acknowledge = [](Call& call) {
    if (auto valid = validate_skill_tutorial_correlation_id(call.text(0)); !valid) {
      return app::commands::reject(valid.error());
    }
    return bool_reply(acknowledge_skill_tutorial_geometry(call.state(), call.text(0)));
  };
  auto cancel = [s](Call& call) {
    if (auto valid = validate_skill_tutorial_correlation_id(call.text(0)); !valid) {
      return app::commands::reject(valid.error());
    }
    return bool_reply(schedule_pet_skill_tutorial_geometry_close(s, call.text(0)));
  };
  // Copies of the handler share this one presenter, so every present call goes through the same
  // object.
  auto presenter = std::make_shared<SkillTutorialPresenter>(s);
  auto present = [presenter](Call& call) {
    // Arguments 3 and 4 are optional. Left out, they stay empty, so the presenter can tell a
    // missing show_hint from an explicit false.
    PresentSkillTutorialRequest request{call.window(), call.text(0), call.text(1), call.text(2),
                                        std::nullopt, std::nullopt};
    if (call.has(3)) {
      request.show_hint = call.boolean(3);
    }
    if (call.has(4)) {
      request.anchor = call.record<SkillTutorialAnchorArgument>(4);
    }
    auto event = presenter->present(request);
    return event ? app::commands::resolve(skill_tutorial_event_json(*event))
                 : app::commands::reject(event.error());
  };
  auto finish = [s](Call& call) {
    return bool_reply(finish_skill_tutorial_handoff(s, call.window(), call.text(0), call.text(1)));
  };
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"set_pet_skill_tutorial_open", set_open},
      {"acknowledge_pet_skill_tutorial_presentation", acknowledge},
      {"cancel_pet_skill_tutorial_presentation", cancel},
  };
  if (auto bound = dispatcher.bind_all(handlers); !bound) {
    return bound;
  }
  // Both wait for main-thread steps and timers: off the runtime pool.
  if (auto bound = dispatcher.bind("present_skill_tutorial", present, Lane::blocking); !bound) {
    return bound;
  }
  return dispatcher.bind("finish_skill_tutorial_handoff", finish, Lane::blocking);
}

} // namespace zorlan::skills
