#pragma once

// The pet page's measurement of its own layout for one render: its viewport, device pixel
// ratio and the rectangles of the surfaces it shows. The command checks the probe strictly and
// the identity it names; nothing on this platform uses it further, so a valid probe is
// answered with false and nothing is kept.

#include "core/json.h"
#include "core/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::windows {

namespace pet_surface_geometry {

struct Surface {
  std::string kind;             // "pet" or one of the four bubble kinds
  std::array<double, 4> rect{}; // left, top, right, bottom
  double ancestor_coverage = 0; // 0 … 1
};

struct Probe {
  std::string pet_id;
  std::string asset_state_id;
  std::uint64_t generation = 0;
  std::uint64_t observed_at_ms = 0;
  std::array<double, 2> viewport{}; // width, height
  double dpr = 0;
  std::vector<Surface> surfaces;
};

inline constexpr std::size_t kMaxPetIdBytes = 128;
inline constexpr std::uint64_t kMaxExactInteger = 9007199254740991; // 2^53 - 1
inline constexpr double kMaxViewportSide = 100000;
inline constexpr double kMaxDpr = 16;
inline constexpr std::size_t kMaxSurfaces = 8;
inline constexpr double kMaxRectCoordinate = 1000000;

inline constexpr const char* kInvalidProbe = "invalid pet surface geometry probe";

// Reads the argument strictly: every key required, none repeated, no other key. Throws
// core::json::ReadError.
Probe read_probe(const core::json::Value& value);

// The structural and range rules, without the identity.
bool valid_probe(const Probe& probe);

} // namespace pet_surface_geometry

// The command: false for a valid probe from the pet window, else the failure.
core::Result<bool> probe_pet_surface_geometry(std::string_view window,
                                              const pet_surface_geometry::Probe& probe);

} // namespace zorlan::windows
