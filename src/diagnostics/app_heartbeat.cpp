/*
 * Cuts the running time into samples at the interval, at quit and before sleep, and keeps the
 * recorder in its state file across runs. The cuts share one routine that changes the recorder and
 * queues its new content under the recorder lock, then settles the write and the event after
 * letting go. A start-up restore fills the recorder from the file and sets the mark that counting
 * starts from; without a mark a cut adds no sample.
 */
#include "diagnostics/app_heartbeat.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/files.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/state_file_limits.h"
#include "diagnostics/heartbeat_file.h"

#include <fmt/format.h>

namespace zorlan::diagnostics {
namespace {

constexpr std::string_view kLogArea = "app-heartbeat";

// What sets one kind of cut apart from another, so that run_cut holds the shared order of steps
// once.
struct Cut {
  AppHeartbeatSampleReason reason;
  bool stops_counting; // the mark is cleared even when no sample was added
  bool saves_always;   // otherwise only after a sample
  // Matters only together with saves_always: without that flag, a cut that added no sample has
  // returned before the event.
  bool emits_only_after_sample;
  const char* poisoned_line;
  const char* failure_text;
};

constexpr Cut kIntervalCut{AppHeartbeatSampleReason::Interval,
                           false,
                           false,
                           false,
                           "recorder lock poisoned during interval",
                           "failed to persist interval sample"};
constexpr Cut kQuitCut{
    AppHeartbeatSampleReason::Quit, true, true, true, "recorder lock poisoned during quit",
    "failed to persist quit sample"};
constexpr Cut kSleepCut{AppHeartbeatSampleReason::SystemSleep,
                        true,
                        false,
                        true,
                        "recorder lock poisoned during power transition",
                        "failed to persist power-boundary sample"};

// Runs on the main thread, so nothing here waits for the disk. A poisoned lock ends the cut with a
// log line and leaves the recorder untouched.
void run_cut(app::App& app, const Cut& cut) {
  const core::MonotonicTime now = app.clock().monotonic();
  const std::uint64_t captured_at_ms = app.clock().wall_ms();
  bool added = false;
  std::uint64_t pending = 0;
  core::QueuedWrite write;
  {
    auto recorder = app.state().heartbeat_recorder.lock();
    if (!recorder) {
      core::log_line(kLogArea, cut.poisoned_line);
      return;
    }
    added = (*recorder)->enqueue_elapsed(now, captured_at_ms, cut.reason);
    // Only after the cut: enqueue_elapsed measures from the mark and sets it to `now`, so clearing
    // it earlier would lose the time.
    if (cut.stops_counting) {
      (*recorder)->mark.reset();
    }
    if (!added && !cut.saves_always) {
      return;
    }
    // A failure here is only logged: the samples stay in the recorder and are still announced
    // below.
    if (auto queued = queue_app_heartbeat(app, **recorder); !queued) {
      core::log_error(kLogArea, cut.failure_text, queued.error());
    } else {
      write = *queued;
    }
    pending = (*recorder)->pending_samples.size();
  }
  // The lock is released by now. The text is captured by value because the callback may run after
  // this function has returned.
  write.behind([failure = cut.failure_text](const std::string& error) {
    core::log_error(kLogArea, failure, error);
  });
  // A quit with three samples pending but none added now saves and stays silent; with one added,
  // it announces the new total.
  if (pending > 0 && (added || !cut.emits_only_after_sample)) {
    emit_samples_ready(app, pending);
  }
}

core::Result<PersistedAppHeartbeat> load(const app::App& app) {
  auto path = app_heartbeat_path(app);
  if (!path) {
    return core::err(path.error());
  }
  auto bytes = core::read_state_file(*path, core::kAppHeartbeatFileLimit);
  if (!bytes) {
    // No file yet is the normal first start, so it gives an empty record and not an error.
    if (bytes.error().fault == core::StateFileFault::Missing) {
      return PersistedAppHeartbeat{};
    }
    return core::err(fmt::format("{}: {}", core::path_to_string(*path), bytes.error().text));
  }
  auto record = read_app_heartbeat_file_text(*bytes);
  if (!record) {
    return core::err(fmt::format("{}: {}", core::path_to_string(*path), record.error()));
  }
  if (auto supported = check_app_heartbeat_version(*record); !supported) {
    return core::err(supported.error());
  }
  return std::move(*record);
}

} // namespace

core::Result<std::filesystem::path> app_heartbeat_path(const app::App& app) {
  if (!app.folders()) {
    return core::err(app.folders().error());
  }
  return app.folders()->data / kAppHeartbeatFileName;
}

core::Result<core::QueuedWrite> queue_app_heartbeat(const app::App& app,
                                                    const AppHeartbeatRecorder& recorder) {
  auto path = app_heartbeat_path(app);
  if (!path) {
    return core::err(path.error());
  }
  return app.state_files().writer(*path).queue(app_heartbeat_file_text(recorder));
}

core::Status persist_app_heartbeat(const app::App& app, const AppHeartbeatRecorder& recorder) {
  auto queued = queue_app_heartbeat(app, recorder);
  if (!queued) {
    return core::err(queued.error());
  }
  return queued->wait();
}

void emit_samples_ready(app::App& app, std::uint64_t pending_count) {
  std::string payload;
  core::json::Writer w(payload, core::json::Style::Compact);
  w.begin_object();
  w.key("pendingCount");
  w.unsigned_integer(pending_count);
  w.end_object();
  if (auto emitted = app.events().emit_all(kHeartbeatSamplesReadyEvent, std::move(payload));
      !emitted) {
    core::log_error(kLogArea, "failed to emit samples-ready event", emitted.error());
  }
}

void record_app_heartbeat_interval(app::App& app) {
  run_cut(app, kIntervalCut);
}

void settle_app_heartbeat_for_quit(app::App& app) {
  run_cut(app, kQuitCut);
}

// Sleep clears the mark and waking sets a new one, so the time between is never counted: with the
// mark at 100 s, sleep at 160 s cuts 60,000 ms, and waking at 900 s counts on from 900 s.
void record_app_heartbeat_power_boundary(app::App& app, bool will_sleep) {
  if (will_sleep) {
    run_cut(app, kSleepCut);
    return;
  }
  const core::MonotonicTime now = app.clock().monotonic();
  auto recorder = app.state().heartbeat_recorder.lock();
  if (!recorder) {
    core::log_line(kLogArea, kSleepCut.poisoned_line);
    return;
  }
  // A wake that no sleep cut preceded keeps the mark; moving it would drop the time counted since.
  if (!(*recorder)->mark) {
    (*recorder)->mark = now;
  }
}

bool restore_app_heartbeat(app::App& app) {
  auto loaded = load(app);
  // An unreadable file does not stop the restore: the recorder starts empty and still counts.
  if (!loaded) {
    core::log_error(kLogArea, "ignored unreadable persisted queue", loaded.error());
  }
  PersistedAppHeartbeat record = loaded ? std::move(*loaded) : PersistedAppHeartbeat{};
  std::uint64_t pending = 0;
  {
    auto recorder = app.state().heartbeat_recorder.lock();
    if (!recorder) {
      core::log_line(kLogArea, "recorder lock poisoned during initialization");
      return false;
    }
    const core::MonotonicTime now = app.clock().monotonic();
    // Its initializer makes the new usage session id, and nothing below overwrites it.
    AppHeartbeatRecorder restored;
    // Worked out first, while the record is whole; the next lines move its parts out.
    restored.next_sequence = restored_next_sequence(record);
    restored.daily = std::move(record.daily);
    restored.pending_samples = std::move(record.pending_samples);
    restored.user_id = std::move(record.last_user_id);
    restored.mark = now;
    **recorder = std::move(restored);
    pending = (*recorder)->pending_samples.size();
  }
  if (pending > 0) {
    emit_samples_ready(app, pending);
  }
  return true;
}

} // namespace zorlan::diagnostics
