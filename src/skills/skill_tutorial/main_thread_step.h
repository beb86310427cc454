#pragma once

// A step run on the main thread from a task that waits for its answer over a one-shot: the
// skill tutorial's presentation and hand-off finish wait this way on the blocking pool.

#include "app/app.h"
#include "app/app_state.h"
#include "core/main_thread.h"
#include "core/result.h"
#include "core/timers.h"
#include "platform/window_system.h"

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace zorlan::skills {

// The answer of a step whose closure was dropped unanswered.
inline constexpr const char* kStepChannelClosed = "channel closed";
inline constexpr const char* kApplicationQuitting = "the application is quitting";

// Waits for `answer`, giving up once the application is quitting (a quit may drop the step).
template <class T>
core::Result<T> await_step(app::AppState& state, std::future<core::Result<T>>& answer) {
  constexpr std::chrono::milliseconds kQuitCheck{100};
  while (answer.wait_for(kQuitCheck) != std::future_status::ready) {
    if (state.quit_requested.load()) {
      return core::err(kApplicationQuitting);
    }
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return core::err(kStepChannelClosed);
  }
}

// Runs `step` on the main thread and waits for its Result. Never call it on the main thread.
template <class T, class Step>
core::Result<T> run_on_main_thread(const app::App& app, app::AppState& state, Step step) {
  auto promise = std::make_shared<std::promise<core::Result<T>>>();
  std::future<core::Result<T>> answer = promise->get_future();
  app.window_system().main_thread().post(
      [promise, step = std::move(step)]() mutable { promise->set_value(step()); });
  return await_step(state, answer);
}

// Waits `delay` on the application's timers.
inline core::Status wait_on_timers(const app::App& app, app::AppState& state,
                                   std::chrono::milliseconds delay) {
  auto promise = std::make_shared<std::promise<core::Result<bool>>>();
  std::future<core::Result<bool>> answer = promise->get_future();
  app.timers().schedule(delay, [promise] { promise->set_value(true); });
  auto waited = await_step(state, answer);
  if (!waited) {
    return core::err(waited.error());
  }
  return {};
}

} // namespace zorlan::skills
