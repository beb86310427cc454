/*
 * Turns a pet's reference selection into JSON and back, and decides whether a stored selection
 * still fits the pet's current photos. Reading only copies fields and checks nothing against the
 * photos. Normalisation is a separate step: it first compares a signature built from the photo
 * paths, then rebuilds the selection into a fresh object. The accepted paths have to be settled
 * before the rest, because the anchor, the poses and the skipped list are all judged against them.
 */
#include "pets/reference_selection.h"

#include "core/json_read.h"
#include "core/text.h"
#include "pets/record_json.h"

#include <array>
#include <set>
#include <string_view>

namespace zorlan::pets {

namespace json = core::json;

namespace {

// Only this many leading photos are signed; it matches the limit on a pet's source photos.
constexpr std::size_t kSignedPhotos = 8;
// Both ends are inclusive. A pose whose number was never read keeps the default 0, so it falls
// below this range and is dropped by normalisation.
constexpr std::uint64_t kFirstPose = 1;
constexpr std::uint64_t kLastPose = 8;

// Each value is the index of its key in kSelectionFields, and the reader switches on that index,
// so both lists must change together and keep the same order.
enum SelectionField : std::size_t {
  kSignature,
  kAccepted,
  kSkipped,
  kAnchor,
  kPoses,
  kSummary,
  kIdentityFeatures,
};
constexpr std::array<std::string_view, 7> kSelectionFields{
    "sourcePhotoSignature", "acceptedPhotoPaths", "skippedPhotoPaths",
    "identityAnchorPath",   "poseReferencePaths", "summary",
    "identityFeatures",
};

// Paired by position with kPoseFields, in the same way as the selection fields.
enum PoseField : std::size_t { kPoseNumber, kPhotoPath };
constexpr std::array<std::string_view, 2> kPoseFields{"poseNumber", "photoPath"};

// Joins the leading paths with line feeds, without a trailing one: "a.jpg" and "b.jpg" give
// "a.jpg", a line feed, "b.jpg". Order counts, so swapping two of the signed photos changes the
// signature, while a change from the ninth photo onwards does not. An empty list gives an empty
// signature.
std::string photo_signature(const std::vector<std::string>& photos) {
  std::string signature;
  for (std::size_t i = 0; i < photos.size() && i < kSignedPhotos; ++i) {
    if (i > 0) {
      signature.push_back('\n');
    }
    signature.append(photos[i]);
  }
  return signature;
}

} // namespace

PetPoseReferencePath read_pose_reference_path(const json::Value& v) {
  PetPoseReferencePath pose;
  json::read_record(v, "PetPoseReferencePath", kPoseFields,
                    [&](std::size_t field, const json::Value& value) {
                      switch (field) {
                      case kPoseNumber:
                        pose.pose_number = json::read_u64(value);
                        break;
                      case kPhotoPath:
                        pose.photo_path = json::read_optional_string(value);
                        break;
                      default:
                        break;
                      }
                    });
  return pose;
}

PetReferenceSelection read_reference_selection(const json::Value& v) {
  PetReferenceSelection selection;
  json::read_record(v, "PetReferenceSelection", kSelectionFields,
                    [&](std::size_t field, const json::Value& value) {
                      switch (field) {
                      case kSignature:
                        selection.source_photo_signature = json::read_string(value);
                        break;
                      case kAccepted:
                        selection.accepted_photo_paths = json::read_string_list(value);
                        break;
                      case kSkipped:
                        selection.skipped_photo_paths = json::read_string_list(value);
                        break;
                      case kAnchor:
                        selection.identity_anchor_path = json::read_optional_string(value);
                        break;
                      case kPoses:
                        // Each array element goes through read_pose_reference_path; pose numbers
                        // outside the allowed range are still accepted at this stage.
                        selection.pose_reference_paths =
                            json::read_list<PetPoseReferencePath>(value, read_pose_reference_path);
                        break;
                      case kSummary:
                        selection.summary = json::read_optional_string(value);
                        break;
                      case kIdentityFeatures:
                        selection.identity_features = json::read_optional_string(value);
                        break;
                      default:
                        break;
                      }
                    });
  return selection;
}

// The keys repeat the spellings in kSelectionFields and kPoseFields, which the reader looks up;
// renaming one here alone would stop a written selection from reading back. Absent optional values
// still get their key.
void write_reference_selection(json::Writer& w, const PetReferenceSelection& selection) {
  w.begin_object();
  w.key("sourcePhotoSignature");
  w.string(selection.source_photo_signature);
  w.key("acceptedPhotoPaths");
  detail::write_string_list(w, selection.accepted_photo_paths);
  w.key("skippedPhotoPaths");
  detail::write_string_list(w, selection.skipped_photo_paths);
  w.key("identityAnchorPath");
  detail::write_optional_string(w, selection.identity_anchor_path);
  w.key("poseReferencePaths");
  w.begin_array();
  for (const PetPoseReferencePath& pose : selection.pose_reference_paths) {
    w.begin_object();
    w.key("poseNumber");
    w.unsigned_integer(pose.pose_number);
    w.key("photoPath");
    detail::write_optional_string(w, pose.photo_path);
    w.end_object();
  }
  w.end_array();
  w.key("summary");
  detail::write_optional_string(w, selection.summary);
  w.key("identityFeatures");
  detail::write_optional_string(w, selection.identity_features);
  w.end_object();
}

std::optional<PetReferenceSelection>
normalize_pet_reference_selection(PetReferenceSelection selection,
                                  const std::vector<std::string>& photos) {
  // The signature is computed from the photos as they are now and must equal the stored one
  // exactly, so adding, removing or reordering signed photos discards the whole selection instead
  // of repairing it.
  std::string signature = photo_signature(photos);
  if (selection.source_photo_signature != signature) {
    return std::nullopt;
  }
  // The views point into `photos`, not into `selection`, so moving paths out of the selection
  // below does not disturb this set.
  const std::set<std::string_view> photo_set(photos.begin(), photos.end());

  PetReferenceSelection out;
  out.source_photo_signature = std::move(signature);
  for (std::string& path : selection.accepted_photo_paths) {
    if (photo_set.contains(path)) {
      out.accepted_photo_paths.push_back(std::move(path));
    }
  }
  // A selection without a single accepted photo has nothing to anchor on, so it is dropped as a
  // whole. This also covers an empty photo list, whose empty signature would match a default
  // selection. Past this point front() is valid.
  if (out.accepted_photo_paths.empty()) {
    return std::nullopt;
  }
  // Built only once the accepted list is complete: the views point into its strings, so a later
  // push_back, or moving a string out, could leave them dangling.
  const std::set<std::string_view> accepted(out.accepted_photo_paths.begin(),
                                            out.accepted_photo_paths.end());
  const auto is_accepted = [&](const std::optional<std::string>& path) {
    return path && accepted.contains(*path);
  };

  if (is_accepted(selection.identity_anchor_path)) {
    out.identity_anchor_path = std::move(selection.identity_anchor_path);
  } else {
    // A missing or no longer accepted anchor falls back to the first accepted photo. The path is
    // copied, not moved, because `accepted` still refers to it.
    out.identity_anchor_path = out.accepted_photo_paths.front();
  }

  for (PetPoseReferencePath& pose : selection.pose_reference_paths) {
    if (pose.pose_number < kFirstPose || pose.pose_number > kLastPose) {
      continue;
    }
    // A pose with a valid number survives the loss of its photo: pose 3 with an unaccepted path
    // stays as pose 3 with no path.
    if (!is_accepted(pose.photo_path)) {
      pose.photo_path.reset();
    }
    out.pose_reference_paths.push_back(std::move(pose));
  }

  for (std::string& path : selection.skipped_photo_paths) {
    // Acceptance wins when a path is listed as both accepted and skipped, so the two resulting
    // lists never overlap.
    if (photo_set.contains(path) && !accepted.contains(path)) {
      out.skipped_photo_paths.push_back(std::move(path));
    }
  }

  // The summary is free prose: kept as written unless there is nothing in it.
  if (selection.summary && !core::trim_white_space(*selection.summary).empty()) {
    out.summary = std::move(selection.summary);
  }
  out.identity_features = core::normalize_optional_string(selection.identity_features);
  return out;
}

} // namespace zorlan::pets
