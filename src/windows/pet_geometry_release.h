#pragma once

// The hand-shake that ends a geometry lease: after the native side has changed the pet panel's
// frame behind the cover, it asks the pet page to let the cover go once the pet is drawn again
// at the new geometry. Without an answer the lease ends at its own time-out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::windows {

inline constexpr const char* kGeometrySnapshotReleaseEvent =
    "pet-window://geometry-snapshot-release";
inline constexpr const char* kInvalidPetTraceId = "invalid pet skill menu trace id";

// A trace id the pet page may send back: 1 to 64 ASCII letters, digits, "-" or "_".
bool valid_pet_trace_id(std::string_view trace_id);

// {"generation", "traceId"} for the lease `generation`.
std::string geometry_snapshot_release_json(std::uint64_t generation);

// Tells the pet page which geometry lease to release; nothing without a generation. A failed
// emit is logged, and the lease then ends at its time-out.
void request_pet_geometry_snapshot_release(const app::App& app,
                                           std::optional<std::uint64_t> generation);

} // namespace zorlan::windows
