/*
 * Changes the shared heartbeat recorder for the interface and keeps its file in step. The changes
 * go through change_and_save, which runs a callback on the recorder, queues the new file content
 * and waits for the write. Commands that answer data then lock the recorder again and copy out the
 * samples or batches. A batch made by prepare_app_heartbeat_batches stays in the recorder until
 * acknowledge_app_heartbeat_batch gets its id. The heartbeat_commit lock is taken before the
 * heartbeat_recorder lock.
 */
#include "diagnostics/heartbeat_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/guarded.h"
#include "core/log.h"
#include "core/text.h"
#include "diagnostics/app_heartbeat.h"

#include <any>
#include <functional>
#include <utility>

namespace zorlan::diagnostics {
namespace {

using app::commands::Call;
using app::commands::Handler;
using app::commands::Reply;

Reply from_status(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

} // namespace

namespace {

// Changes the recorder and saves it: `change` runs under the recorder lock and answers whether
// the file must be written; its bytes are queued there and the write awaited after the lock is
// let go (these commands run off the main thread). With `undo`, a failed write puts the recorder
// back, unless a cut changed it again meanwhile.
core::Status change_and_save(app::App& app,
                             const std::function<core::Result<bool>(AppHeartbeatRecorder&)>& change,
                             bool undo) {
  app::AppState& state = app.state();
  // Held until the function returns, the wait included, so one command's change and write finish
  // before the next one's begin. Otherwise a second change could build on one that is about to be
  // undone.
  auto serial = state.heartbeat_commit.lock();
  if (!serial) {
    return core::err(core::kPoisonedLock);
  }
  AppHeartbeatRecorder before;
  AppHeartbeatRecorder after;
  core::QueuedWrite write;
  {
    auto recorder = state.heartbeat_recorder.lock();
    if (!recorder) {
      return core::err(core::kPoisonedLock);
    }
    before = **recorder;
    auto save = change(**recorder);
    // A callback that fails may have edited the recorder halfway, so it is put back here whatever
    // undo says.
    if (!save) {
      **recorder = std::move(before);
      return core::err(save.error());
    }
    if (!*save) {
      return {};
    }
    auto queued = queue_app_heartbeat(app, **recorder);
    if (!queued) {
      if (undo) {
        **recorder = std::move(before);
      }
      return core::err(queued.error());
    }
    write = *queued;
    // The state just queued; after a failed write it shows whether the recorder was changed while
    // it was unlocked.
    after = **recorder;
  }
  if (auto written = write.wait(); !written) {
    if (undo) {
      // The whole recorder is compared, so a sample cut during the wait makes it differ and is
      // kept. A poisoned lock skips the undo, and the write's error is still returned.
      if (auto recorder = state.heartbeat_recorder.lock(); recorder && **recorder == after) {
        **recorder = std::move(before);
      }
    }
    return written;
  }
  return {};
}

} // namespace

core::Status set_app_heartbeat_user_id(app::App& app, const std::optional<std::string>& user_id) {
  const std::optional<std::string> next = core::normalize_optional_string(user_id);
  // Both clocks are read before any lock is asked for, so waiting for another command's write does
  // not move the moment of the cut.
  const core::MonotonicTime now = app.clock().monotonic();
  const std::uint64_t captured_at_ms = app.clock().wall_ms();
  bool added = false;
  std::uint64_t pending = 0;
  // Memory keeps the new identity even when the file does not take it.
  const core::Status saved = change_and_save(
      app,
      [&](AppHeartbeatRecorder& recorder) -> core::Result<bool> {
        if (recorder.user_id != next) {
          // The cut must come while the recorder still holds the old user and session; after the
          // two assignments below, the elapsed time would count for the new user.
          added = recorder.enqueue_elapsed(now, captured_at_ms,
                                           AppHeartbeatSampleReason::IdentityChange);
          recorder.usage_session_id = AppHeartbeatRecorder::new_usage_session_id();
          recorder.user_id = next;
        }
        pending = recorder.pending_samples.size();
        return true;
      },
      /*undo=*/false);
  // Sent with the locks released, and also after a failed save, because the new sample stays in
  // memory either way.
  if (added && pending > 0) {
    emit_samples_ready(app, pending);
  }
  return saved;
}

core::Result<std::vector<AppHeartbeatSample>> read_app_heartbeat_samples(app::App& app,
                                                                         bool settle) {
  if (settle) {
    if (auto saved = change_and_save(
            app,
            [&app](AppHeartbeatRecorder& recorder) -> core::Result<bool> {
              recorder.enqueue_elapsed(app.clock().monotonic(), app.clock().wall_ms(),
                                       AppHeartbeatSampleReason::Interval);
              return true;
            },
            /*undo=*/true);
        !saved) {
      return core::err(saved.error());
    }
  }
  // This is a fresh lock, so a sample cut since the save is part of the copy.
  auto recorder = app.state().heartbeat_recorder.lock();
  if (!recorder) {
    return core::err(core::kPoisonedLock);
  }
  return (*recorder)->pending_samples;
}

core::Status acknowledge_app_heartbeat_batch(app::App& app, std::string_view batch_id) {
  return change_and_save(
      app,
      [&](AppHeartbeatRecorder& recorder) -> core::Result<bool> {
        // The id is the usage_session_id that close_bucket drew for the batch. Once the batch is
        // gone, a later prepare can close another bucket of the same date and user. An unknown id
        // removes nothing and still saves.
        std::erase_if(recorder.daily.batches, [&](const Batch& batch) {
          return batch.sample.usage_session_id == batch_id;
        });
        return true;
      },
      /*undo=*/true);
}

core::Result<std::vector<Batch>> prepare_app_heartbeat_batches(app::App& app,
                                                               const std::vector<DayPart>& parts,
                                                               std::string_view today,
                                                               bool flush_current) {
  if (auto saved = change_and_save(
          app,
          [&](AppHeartbeatRecorder& recorder) -> core::Result<bool> {
            const AppHeartbeatRecorder unchanged = recorder;
            // DailyHeartbeat::prepare replaces the list it is given, so it works on a copy, and
            // the recorder's own list changes once that has succeeded.
            std::vector<AppHeartbeatSample> working = recorder.pending_samples;
            if (auto prepared = recorder.daily.prepare(working, parts, today, flush_current);
                !prepared) {
              return core::err(prepared.error());
            }
            recorder.pending_samples = std::move(working);
            // With no parts to fold and no bucket to close nothing differs, and the call answers
            // the waiting batches without a write.
            return !(recorder.daily == unchanged.daily &&
                     recorder.pending_samples == unchanged.pending_samples);
          },
          /*undo=*/true);
      !saved) {
    return core::err(saved.error());
  }
  auto recorder = app.state().heartbeat_recorder.lock();
  if (!recorder) {
    return core::err(core::kPoisonedLock);
  }
  return (*recorder)->daily.batches;
}

core::Status bind_heartbeat_commands(app::commands::Dispatcher& d) {
  // The value stored here must be the same vector of DayPart that the prepare handler takes out
  // with call.record.
  d.add_record_reader("DayPartList",
                      [](const core::json::Value& v) { return std::any(read_day_parts(v)); });
  std::pair<const char*, Handler> handlers[] = {
      {"set_app_heartbeat_user_id",
       [](Call& call) {
         return from_status(set_app_heartbeat_user_id(
             call.app(), call.has(0) ? std::optional<std::string>(call.text(0)) : std::nullopt));
       }},
      {"read_app_heartbeat_samples",
       [](Call& call) {
         auto samples = read_app_heartbeat_samples(call.app(), call.boolean(0));
         return samples ? app::commands::resolve(samples_json(*samples))
                        : app::commands::reject(samples.error());
       }},
      {"acknowledge_app_heartbeat_batch",
       [](Call& call) {
         return from_status(acknowledge_app_heartbeat_batch(call.app(), call.text(0)));
       }},
      {"prepare_app_heartbeat_batches",
       [](Call& call) {
         auto batches = prepare_app_heartbeat_batches(
             call.app(), call.record<std::vector<DayPart>>(0), call.text(1), call.boolean(2));
         return batches ? app::commands::resolve(batches_json(*batches))
                        : app::commands::reject(batches.error());
       }},
  };
  return d.bind_all(handlers);
}

} // namespace zorlan::diagnostics
