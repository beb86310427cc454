#pragma once

// Which of a pet's source photos were accepted as references for generating its media.

#include "core/json.h"
#include "core/json_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::pets {

struct PetPoseReferencePath {
  std::uint64_t pose_number = 0;
  std::optional<std::string> photo_path;
  friend bool operator==(const PetPoseReferencePath&, const PetPoseReferencePath&) = default;
};

struct PetReferenceSelection {
  std::string source_photo_signature;
  std::vector<std::string> accepted_photo_paths;
  std::vector<std::string> skipped_photo_paths;
  std::optional<std::string> identity_anchor_path;
  std::vector<PetPoseReferencePath> pose_reference_paths;
  std::optional<std::string> summary;
  std::optional<std::string> identity_features;
  friend bool operator==(const PetReferenceSelection&, const PetReferenceSelection&) = default;
};

// Object or array form; throws core::json::ReadError.
PetReferenceSelection read_reference_selection(const core::json::Value& v);
PetPoseReferencePath read_pose_reference_path(const core::json::Value& v);

void write_reference_selection(core::json::Writer& w, const PetReferenceSelection& selection);

// The selection as it still applies to `photos` (the owner's normalised source photos), or
// nullopt when it no longer does.
std::optional<PetReferenceSelection>
normalize_pet_reference_selection(PetReferenceSelection selection,
                                  const std::vector<std::string>& photos);

} // namespace zorlan::pets
