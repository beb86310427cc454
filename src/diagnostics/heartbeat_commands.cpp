#include "diagnostics/heartbeat_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/guarded.h"
#include "core/log.h"
#include "core/text.h"
#include "diagnostics/app_heartbeat.h"

#include <any>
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

core::Status set_app_heartbeat_user_id(app::App& app, const std::optional<std::string>& user_id) {
  const std::optional<std::string> next = core::normalize_optional_string(user_id);
  const core::MonotonicTime now = app.clock().monotonic();
  const std::uint64_t captured_at_ms = app.clock().wall_ms();
  bool added = false;
  std::uint64_t pending = 0;
  core::Status saved;
  {
    auto recorder = app.state().heartbeat_recorder.lock();
    if (!recorder) {
      return core::err(core::kPoisonedLock);
    }
    const bool changed = (*recorder)->user_id != next;
    if (changed) {
      added = (*recorder)->enqueue_elapsed(now, captured_at_ms,
                                           AppHeartbeatSampleReason::IdentityChange);
      (*recorder)->usage_session_id = AppHeartbeatRecorder::new_usage_session_id();
      (*recorder)->user_id = next;
    }
    saved = persist_app_heartbeat(app, **recorder);
    pending = (*recorder)->pending_samples.size();
  }
  if (added && pending > 0) {
    emit_samples_ready(app, pending);
  }
  return saved;
}

core::Result<std::vector<AppHeartbeatSample>> read_app_heartbeat_samples(app::App& app,
                                                                         bool settle) {
  auto recorder = app.state().heartbeat_recorder.lock();
  if (!recorder) {
    return core::err(core::kPoisonedLock);
  }
  if (settle) {
    AppHeartbeatRecorder snapshot = **recorder;
    (*recorder)->enqueue_elapsed(app.clock().monotonic(), app.clock().wall_ms(),
                                 AppHeartbeatSampleReason::Interval);
    if (auto saved = persist_app_heartbeat(app, **recorder); !saved) {
      **recorder = std::move(snapshot);
      return core::err(saved.error());
    }
  }
  return (*recorder)->pending_samples;
}

core::Status acknowledge_app_heartbeat_batch(app::App& app, std::string_view batch_id) {
  auto recorder = app.state().heartbeat_recorder.lock();
  if (!recorder) {
    return core::err(core::kPoisonedLock);
  }
  DailyHeartbeat snapshot = (*recorder)->daily;
  std::erase_if((*recorder)->daily.batches,
                [&](const Batch& batch) { return batch.sample.usage_session_id == batch_id; });
  if (auto saved = persist_app_heartbeat(app, **recorder); !saved) {
    (*recorder)->daily = std::move(snapshot);
    return saved;
  }
  return {};
}

core::Result<std::vector<Batch>> prepare_app_heartbeat_batches(app::App& app,
                                                               const std::vector<DayPart>& parts,
                                                               std::string_view today,
                                                               bool flush_current) {
  auto recorder = app.state().heartbeat_recorder.lock();
  if (!recorder) {
    return core::err(core::kPoisonedLock);
  }
  AppHeartbeatRecorder snapshot = **recorder;
  std::vector<AppHeartbeatSample> working = (*recorder)->pending_samples;
  if (auto prepared = (*recorder)->daily.prepare(working, parts, today, flush_current); !prepared) {
    return core::err(prepared.error());
  }
  (*recorder)->pending_samples = std::move(working);
  if ((*recorder)->daily == snapshot.daily &&
      (*recorder)->pending_samples == snapshot.pending_samples) {
    return (*recorder)->daily.batches;
  }
  if (auto saved = persist_app_heartbeat(app, **recorder); !saved) {
    **recorder = std::move(snapshot);
    return core::err(saved.error());
  }
  return (*recorder)->daily.batches;
}

core::Status bind_heartbeat_commands(app::commands::Dispatcher& d) {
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
