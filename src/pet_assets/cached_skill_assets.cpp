/*
 * Gathers the image and video paths known for one pet from the account's override and the matching
 * profile, and writes them as JSON. Both sources are appended first and each list is tidied once
 * at the end, so a path found in both appears once. The inputs are only read, and the result owns
 * its own strings.
 */
#include "pet_assets/cached_skill_assets.h"

#include "core/json_writer.h"

#include <algorithm>

namespace zorlan::pet_assets {

namespace {

void append(std::vector<std::string>& to, const std::vector<std::string>& paths) {
  to.insert(to.end(), paths.begin(), paths.end());
}

void sort_unique(std::vector<std::string>& paths) {
  // The classic algorithms: clang with this standard library refuses ranges::unique's result.
  std::sort(paths.begin(), paths.end());
  // unique drops only equal neighbours, so the sort has to come first: {b, a, b} becomes {a, b, b}
  // and ends as {a, b}. The erase cuts off the leftover tail.
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

void write_list(core::json::Writer& writer, const std::vector<std::string>& paths) {
  writer.begin_array();
  for (const std::string& path : paths) {
    writer.string(path);
  }
  writer.end_array();
}

} // namespace

PetCachedSkillAssets collect_cached_skill_assets(std::string_view pet_id,
                                                 const pets::UserPetOverride* account_override,
                                                 std::span<const pets::PetProfile> profiles) {
  // The id is kept as the caller gave it, even when the profile matches by its server id.
  PetCachedSkillAssets assets{std::string(pet_id), {}, {}};
  if (account_override != nullptr) {
    append(assets.generated_image_paths, account_override->generated_image_paths);
    append(assets.generated_video_paths, account_override->generated_video_paths);
  }
  const auto profile = std::ranges::find_if(profiles, [&](const pets::PetProfile& candidate) {
    return candidate.id == pet_id || candidate.server_id == pet_id;
  });
  // No match is not an error: without an override either, both lists stay empty.
  if (profile != profiles.end()) {
    append(assets.generated_image_paths, profile->generated_image_paths);
    append(assets.generated_video_paths, profile->generated_video_paths);
  }
  sort_unique(assets.generated_image_paths);
  sort_unique(assets.generated_video_paths);
  return assets;
}

std::string to_json(const PetCachedSkillAssets& assets) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("petId");
  writer.string(assets.pet_id);
  writer.key("generatedImagePaths");
  write_list(writer, assets.generated_image_paths);
  writer.key("generatedVideoPaths");
  write_list(writer, assets.generated_video_paths);
  writer.end_object();
  return out;
}

} // namespace zorlan::pet_assets
