/*
 * Reads a layout probe from JSON, checks it and answers false when it holds up. The work has two
 * stages: read_probe settles keys and types and throws on a mismatch, then valid_probe judges the
 * ranges of the finished record. probe_pet_surface_geometry runs on such a record, checks the
 * window, the ranges and the identity in that order, and returns the first failure.
 */
#include "windows/pet_surface_geometry_probe.h"

#include "core/json_read.h"
#include "windows/pet_placement.h"
#include "windows/pet_renderer_readiness.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <span>

namespace zorlan::windows {
namespace pet_surface_geometry {
namespace {

namespace json = core::json;

// The position of a key here is the index that read_probe switches on, so reordering or inserting
// a key means changing the cases too. kSurfaceKeys is tied to read_surface in the same way.
constexpr std::array<std::string_view, 7> kProbeKeys{
    "pet_id", "asset_state_id", "generation", "observed_at_ms", "viewport", "dpr", "surfaces"};
constexpr std::array<std::string_view, 3> kSurfaceKeys{"kind", "rect", "ancestor_coverage"};
constexpr std::array<std::string_view, 5> kSurfaceKinds{"pet", "skill_bubble", "gmail_bubble",
                                                        "wellness_bubble", "tutorial_bubble"};

// For the surface keys this gives: one of `kind`, `rect`, `ancestor_coverage`.
std::string expected_keys(std::span<const std::string_view> keys) {
  std::string out = "one of ";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out += fmt::format("{}`{}`", i == 0 ? "" : ", ", keys[i]);
  }
  return out;
}

// An object with exactly `keys`, each once; `read_field(index, value)` reads one of them.
void read_strict_object(const json::Value& v, std::string_view record,
                        std::span<const std::string_view> keys,
                        const std::function<void(std::size_t, const json::Value&)>& read_field) {
  if (!v.is_object()) {
    json::fail_type(v, fmt::format("struct {}", record));
  }
  std::vector<bool> seen(keys.size(), false);
  for (const json::Member& member : v.as_object()) {
    const auto key = std::find(keys.begin(), keys.end(), member.key);
    if (key == keys.end()) {
      // This call has to leave by throwing: for an unknown key the index computed next would lie
      // past the end of `seen`.
      json::fail(member.value,
                 fmt::format("unknown field `{}`, expected {}", member.key, expected_keys(keys)));
    }
    const auto index = static_cast<std::size_t>(key - keys.begin());
    // Checked before the field is read, so a repeated key cannot overwrite the value already
    // stored.
    if (seen[index]) {
      json::fail(member.value, fmt::format("duplicate field `{}`", member.key));
    }
    seen[index] = true;
    read_field(index, member.value);
  }
  // Runs after the members are read, so an unknown, repeated or badly typed field is reported
  // ahead of a missing one. Of several missing keys, the first in table order is named.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", keys[i]));
    }
  }
}

template <std::size_t N> std::array<double, N> read_numbers(const json::Value& v) {
  if (!v.is_array()) {
    json::fail_type(v, fmt::format("an array of length {}", N));
  }
  const auto& items = v.as_array();
  // The exact length is settled before the loop, which indexes N items without further checks.
  if (items.size() != N) {
    json::fail(v,
               fmt::format("invalid length {}, expected an array of length {}", items.size(), N));
  }
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = json::read_f64(items[i]);
  }
  return out;
}

Surface read_surface(const json::Value& v) {
  Surface surface;
  read_strict_object(v, "Surface", kSurfaceKeys, [&](std::size_t index, const json::Value& field) {
    switch (index) {
    case 0:
      surface.kind = json::read_string(field);
      break;
    case 1:
      surface.rect = read_numbers<4>(field);
      break;
    // Only index 2 can arrive here, since read_strict_object passes positions within the key
    // table.
    default:
      surface.ancestor_coverage = json::read_f64(field);
      break;
    }
  });
  return surface;
}

// Zero is refused, so a field left at its default does not pass. The upper limit keeps to integers
// that a double represents exactly.
bool in_exact_integer_range(std::uint64_t value) {
  return value >= 1 && value <= kMaxExactInteger;
}

bool positive_up_to(double value, double limit) {
  return std::isfinite(value) && value > 0 && value <= limit;
}

bool coordinate(double value) {
  return std::isfinite(value) && std::abs(value) <= kMaxRectCoordinate;
}

// The strict comparisons refuse a rectangle without area: left 0, top 0, right 10, bottom 0 fails
// on bottom > top. They also show that y grows downwards here, unlike the point frames of the
// surface evidence. A coverage of exactly 0 or 1 passes.
bool valid_surface(const Surface& surface) {
  const auto& [left, top, right, bottom] = surface.rect;
  return std::ranges::find(kSurfaceKinds, surface.kind) != kSurfaceKinds.end() &&
         coordinate(left) && coordinate(top) && coordinate(right) && bottom > top && right > left &&
         coordinate(bottom) && std::isfinite(surface.ancestor_coverage) &&
         surface.ancestor_coverage >= 0 && surface.ancestor_coverage <= 1;
}

} // namespace

Probe read_probe(const json::Value& value) {
  Probe probe;
  read_strict_object(value, "Probe", kProbeKeys, [&](std::size_t index, const json::Value& field) {
    switch (index) {
    case 0:
      probe.pet_id = json::read_string(field);
      break;
    case 1:
      probe.asset_state_id = json::read_string(field);
      break;
    case 2:
      probe.generation = json::read_u64(field);
      break;
    case 3:
      probe.observed_at_ms = json::read_u64(field);
      break;
    case 4:
      probe.viewport = read_numbers<2>(field);
      break;
    case 5:
      probe.dpr = json::read_f64(field);
      break;
    default:
      probe.surfaces = json::read_list<Surface>(field, read_surface);
      break;
    }
  });
  return probe;
}

// The pet id's length is measured in bytes, not characters. The asset state id is not looked at
// here; it is checked with the pet id by pet_renderer_identity in the command. Between one and
// eight surfaces are accepted, and one bad surface refuses the whole probe.
bool valid_probe(const Probe& probe) {
  return probe.pet_id.size() <= kMaxPetIdBytes && in_exact_integer_range(probe.generation) &&
         in_exact_integer_range(probe.observed_at_ms) &&
         positive_up_to(probe.viewport[0], kMaxViewportSide) &&
         positive_up_to(probe.viewport[1], kMaxViewportSide) &&
         positive_up_to(probe.dpr, kMaxDpr) && !probe.surfaces.empty() &&
         probe.surfaces.size() <= kMaxSurfaces &&
         std::ranges::all_of(probe.surfaces, valid_surface);
}

} // namespace pet_surface_geometry

core::Result<bool> probe_pet_surface_geometry(std::string_view window,
                                              const pet_surface_geometry::Probe& probe) {
  // A wrong window and a failed range rule give the same message, so the caller cannot tell them
  // apart.
  if (window != kPetWindowLabel || !pet_surface_geometry::valid_probe(probe)) {
    return core::err(pet_surface_geometry::kInvalidProbe);
  }
  // Only the failure matters here: the identity itself is dropped, and its error is passed on
  // unchanged.
  if (auto identity = pet_renderer_identity(probe.pet_id, probe.asset_state_id); !identity) {
    return core::err(identity.error());
  }
  return false;
}

} // namespace zorlan::windows
