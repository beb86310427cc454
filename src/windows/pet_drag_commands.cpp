/*
 * Answers the drag and pointer commands with JSON replies. The binding function puts the handlers
 * on the dispatcher; the cancel works on the shared app state directly, while the others look up
 * the registered window events and forward to them. That lookup happens at each call and not at
 * binding, so the commands may be bound before the window events are registered.
 */
#include "windows/pet_drag_commands.h"

#include "app/commands/dispatcher.h"
#include "core/json_writer.h"
#include "windows/window_events.h"

#include <string>
#include <utility>

namespace zorlan::windows {
namespace {

using app::commands::Call;
using app::commands::Reply;

Reply begin_drag(Call&) {
  WindowEvents* events = registered_window_events();
  if (events == nullptr) {
    return app::commands::reject(kPetDragMonitorUnavailable);
  }
  auto begun = events->begin_pet_window_drag();
  return begun ? app::commands::resolve_null() : app::commands::reject(begun.error());
}

// "admissionId" is accepted and not used.
Reply cancel_drag(Call& call) {
  // A successful cancel answers "true" whatever the result holds, and it works without registered
  // window events because it needs only the state.
  auto cancelled = cancel_pet_window_drag(call.state());
  return cancelled ? app::commands::resolve("true") : app::commands::reject(cancelled.error());
}

Reply primary_mouse_pressed(Call&) {
  WindowEvents* events = registered_window_events();
  // Without window events the test stops at the null check, so the caller gets an ordinary "false"
  // instead of an error.
  return app::commands::resolve(
      events != nullptr && events->primary_mouse_button_pressed() ? "true" : "false");
}

Reply double_click_interval(Call&) {
  WindowEvents* events = registered_window_events();
  if (events == nullptr) {
    return app::commands::reject(kDoubleClickIntervalUnavailable);
  }
  auto interval = events->double_click_interval_ms();
  if (!interval) {
    return app::commands::reject(interval.error());
  }
  std::string json;
  core::json::append_float(json, *interval);
  return app::commands::resolve(std::move(json));
}

Reply drag_start_distance(Call&) {
  WindowEvents* events = registered_window_events();
  if (events == nullptr) {
    return app::commands::reject(kDragStartDistanceUnavailable);
  }
  return app::commands::resolve(std::to_string(events->drag_start_distance()));
}

} // namespace

core::Status bind_pet_drag_commands(app::commands::Dispatcher& dispatcher) {
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"begin_pet_window_drag", begin_drag},
      {"cancel_pet_window_drag", cancel_drag},
      {"get_global_primary_mouse_pressed", primary_mouse_pressed},
      {"get_double_click_interval_ms", double_click_interval},
      {"get_drag_start_distance", drag_start_distance},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::windows
