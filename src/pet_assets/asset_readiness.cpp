/*
 * Turns a JSON list of wanted assets into Requirement values, asks the Activity what the cache
 * holds for them and writes its answers as JSON. Reading is strict and reports trouble through
 * json::fail, while the query reports it as a core::Result, so a caller has to handle both. The
 * query keeps no state of its own: it checks the pet id, resolves the two folders and leaves the
 * inspection to the Activity it is given.
 */
#include "pet_assets/asset_readiness.h"

#include "core/json_read.h"
#include "core/json_writer.h"
#include "pet_assets/asset_folders.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zorlan::pet_assets {
namespace json = core::json;
using asset_cache_readiness::AssetStatus;
using asset_cache_readiness::Requirement;

namespace {

// This order is shared: it gives the element positions of the array form, the cases of
// read_requirement_field and the slots of `seen`. Reordering it means changing that switch too.
constexpr std::array<std::string_view, 3> kRequirementKeys{"kind", "slot", "version"};

void read_requirement_field(Requirement& requirement, std::size_t index, const json::Value& v) {
  switch (index) {
  case 0:
    requirement.kind = json::read_string(v);
    break;
  case 1:
    requirement.slot = json::read_string(v);
    break;
  default:
    requirement.version = json::read_i64(v);
    break;
  }
}

} // namespace

Requirement read_asset_requirement(const json::Value& v) {
  Requirement requirement;
  if (v.is_array()) {
    const auto& items = v.as_array();
    // Checked before any element is read, so a two-element array fails on its length instead of
    // leaving the version unread.
    if (items.size() != kRequirementKeys.size()) {
      json::fail(v, fmt::format("invalid length {}, expected struct Requirement with 3 elements",
                                items.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      read_requirement_field(requirement, i, items[i]);
    }
    return requirement;
  }
  if (!v.is_object()) {
    json::fail_type(v, "struct Requirement");
  }
  std::array<bool, 3> seen{};
  for (const json::Member& member : v.as_object()) {
    const auto* key = std::find(kRequirementKeys.begin(), kRequirementKeys.end(), member.key);
    if (key == kRequirementKeys.end()) {
      json::fail(
          member.value,
          fmt::format("unknown field `{}`, expected one of `kind`, `slot`, `version`", member.key));
    }
    const auto index = static_cast<std::size_t>(key - kRequirementKeys.begin());
    // Keys may come in any order, but a repeat fails rather than letting the last one win, and it
    // does so before the second value is read.
    if (seen[index]) {
      json::fail(member.value, fmt::format("duplicate field `{}`", member.key));
    }
    seen[index] = true;
    read_requirement_field(requirement, index, member.value);
  }
  // Goes through the keys in table order, so an empty object is reported as missing `kind`.
  for (std::size_t i = 0; i < kRequirementKeys.size(); ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", kRequirementKeys[i]));
    }
  }
  return requirement;
}

std::vector<Requirement> read_asset_requirements(const json::Value& v) {
  return json::read_list<Requirement>(v, read_asset_requirement);
}

core::Result<std::vector<AssetStatus>>
get_pet_asset_readiness(const core::Result<core::AppFolders>& folders,
                        asset_cache_readiness::Activity& activity, std::string_view pet_id,
                        std::span<const Requirement> requirements) {
  // The id is checked before the folder resolvers get it, so a rejected one never reaches them.
  if (!is_asset_identifier(pet_id)) {
    return core::err("Invalid pet id");
  }
  auto images = pet_generated_images_dir(folders, pet_id);
  if (!images) {
    return core::err(images.error());
  }
  auto videos = pet_keyed_videos_dir(folders, pet_id);
  if (!videos) {
    return core::err(videos.error());
  }
  return activity.inspect(pet_id, *images, *videos, kKeyedVideoExtension, requirements);
}

std::string to_json(const std::vector<AssetStatus>& statuses) {
  std::string out;
  json::Writer writer(out, json::Style::Compact);
  writer.begin_array();
  for (const AssetStatus& status : statuses) {
    writer.begin_object();
    writer.key("kind");
    writer.string(status.kind);
    writer.key("slot");
    writer.string(status.slot);
    writer.key("version");
    writer.integer(status.version);
    writer.key("localVersion");
    // Presence decides, not the value: a local version of 0 is written as 0, and only an absent
    // one as null.
    if (status.local_version) {
      writer.integer(*status.local_version);
    } else {
      writer.null();
    }
    writer.key("revision");
    writer.unsigned_integer(status.revision);
    writer.key("status");
    writer.string(asset_cache_readiness::state_text(status.status));
    writer.end_object();
  }
  writer.end_array();
  return out;
}

} // namespace zorlan::pet_assets
