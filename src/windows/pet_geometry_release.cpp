/*
 * Checks the form of trace ids, and builds and sends the event that asks the pet page to release a
 * geometry lease. The hook forwards to the free function, which emits the JSON to the pet window;
 * a failed emit is not returned to the caller.
 */
#include "windows/pet_geometry_release.h"

#include "app/app.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "windows/pet_placement.h"
#include "windows/pet_window_hooks.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::windows {
namespace {

constexpr std::size_t kTraceIdMaxBytes = 64;

bool trace_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

} // namespace

// Emptiness needs its own test, since all_of is true for an empty range.
bool valid_pet_trace_id(std::string_view trace_id) {
  return !trace_id.empty() && trace_id.size() <= kTraceIdMaxBytes &&
         std::all_of(trace_id.begin(), trace_id.end(), trace_id_char);
}

std::string geometry_snapshot_release_json(std::uint64_t generation) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("generation");
  w.unsigned_integer(generation);
  w.key("traceId");
  // The prefix has 23 characters and a 64-bit number at most 20 digits, so the id stays within
  // what valid_pet_trace_id accepts. Generation 7 gives native-geometry-resize-7.
  w.string(fmt::format("native-geometry-resize-{}", generation));
  w.end_object();
  return out;
}

void request_pet_geometry_snapshot_release(const app::App& app,
                                           std::optional<std::uint64_t> generation) {
  if (!generation) {
    return;
  }
  if (auto sent = app.events().emit_to(kPetWindowLabel, kGeometrySnapshotReleaseEvent,
                                       geometry_snapshot_release_json(*generation));
      !sent) {
    core::log_raw(
        fmt::format("[pet:geometry] failed to request exact snapshot release generation={}: {}",
                    *generation, sent.error()));
  }
}

void UnbuiltPetWindowHooks::request_pet_geometry_snapshot_release(
    std::optional<std::uint64_t> generation) {
  if (app_ != nullptr) {
    // The qualified name is needed: unqualified, it would find this member function.
    windows::request_pet_geometry_snapshot_release(*app_, generation);
  }
}

} // namespace zorlan::windows
