/*
 * Reads, writes and validates the local edits kept for each server pet. Reading fills a default
 * override from whichever fields the JSON holds and checks only their types, so odd values and
 * untrimmed ids pass through it. Validation is a separate step that brings each value into its
 * accepted form, and collecting applies it to a whole map while cleaning the keys. The key names
 * in the field table and those spelled out in the writer have to agree, or a written value would
 * not be read back.
 */
#include "pets/user_pet_override.h"

#include "core/json_read.h"
#include "core/text.h"
#include "pets/pet_profile.h"
#include "pets/pet_rules.h"
#include "pets/record_json.h"

#include <array>
#include <string_view>

namespace zorlan::pets {

namespace json = core::json;

namespace {

// Each value is the index of its key in kFields, from 0 for kSex to 16 for kMoveInDate. Both lists
// must change together and in the same order: a key inserted in only one of them would send the
// values after it to the wrong members.
enum Field : std::size_t {
  kSex,
  kBreed,
  kTemperament,
  kAgeGroup,
  kBirthday,
  kMealTimes,
  kSleepWindow,
  kPlayPreference,
  kAttentionSeeking,
  kSourcePhotoPaths,
  kReferenceSelection,
  kGeneratedImagePaths,
  kGeneratedVideoPaths,
  kPetVideoPath,
  kCompanionId,
  kResidentId,
  kMoveInDate,
};
constexpr std::array<std::string_view, 17> kFields{
    "sex",
    "breed",
    "temperament",
    "ageGroup",
    "birthday",
    "mealTimes",
    "sleepWindow",
    "playPreference",
    "attentionSeeking",
    "sourcePhotoPaths",
    "referenceSelection",
    "generatedImagePaths",
    "generatedVideoPaths",
    "petVideoPath",
    "companionId",
    "residentId",
    "moveInDate",
};

// Absent values of these keys are left out rather than written as null.
void write_key_if_present(json::Writer& w, std::string_view key,
                          const std::optional<std::string>& value) {
  // Key and value are written together or not at all, because a JSON key without a value would
  // break the document.
  if (value) {
    w.key(key);
    w.string(*value);
  }
}

} // namespace

UserPetOverride read_user_pet_override(const json::Value& v) {
  // Starts from the struct's defaults, so a field that is not reported keeps its own: without
  // "playPreference" the override still has 0.5.
  UserPetOverride o;
  json::read_record(v, "UserPetOverride", kFields,
                    [&](std::size_t field, const json::Value& value) {
                      switch (field) {
                      case kSex:
                        o.sex = json::read_string(value);
                        break;
                      case kBreed:
                        o.breed = json::read_string(value);
                        break;
                      case kTemperament:
                        o.temperament = json::read_string(value);
                        break;
                      case kAgeGroup:
                        o.age_group = json::read_string(value);
                        break;
                      case kBirthday:
                        o.birthday = json::read_string(value);
                        break;
                      case kMealTimes:
                        o.meal_times = json::read_string_list(value);
                        break;
                      case kSleepWindow:
                        o.sleep_window = json::read_string_list(value);
                        break;
                      case kPlayPreference:
                        o.play_preference = json::read_f64(value);
                        break;
                      case kAttentionSeeking:
                        o.attention_seeking = json::read_f64(value);
                        break;
                      case kSourcePhotoPaths:
                        o.source_photo_paths = json::read_string_list(value);
                        break;
                      case kReferenceSelection:
                        // Null is handled here because the writer emits it for an absent
                        // selection.
                        if (value.is_null()) {
                          o.reference_selection.reset();
                        } else {
                          o.reference_selection = read_reference_selection(value);
                        }
                        break;
                      case kGeneratedImagePaths:
                        o.generated_image_paths = json::read_string_list(value);
                        break;
                      case kGeneratedVideoPaths:
                        o.generated_video_paths = json::read_string_list(value);
                        break;
                      case kPetVideoPath:
                        o.pet_video_path = json::read_optional_string(value);
                        break;
                      case kCompanionId:
                        o.companion_id = json::read_optional_string(value);
                        break;
                      case kResidentId:
                        o.resident_id = json::read_optional_string(value);
                        break;
                      case kMoveInDate:
                        o.move_in_date = json::read_optional_string(value);
                        break;
                      default:
                        break;
                      }
                    });
  return o;
}

UserPetOverrides read_user_pet_overrides(const json::Value& v) {
  if (!v.is_object()) {
    json::fail_type(v, "a map");
  }
  UserPetOverrides overrides;
  for (const json::Member& member : v.as_object()) {
    // The key is stored just as it was read; trimming and the dropping of blank ids wait for
    // collect_user_pet_overrides.
    overrides.insert_or_assign(member.key, read_user_pet_override(member.value));
  }
  return overrides;
}

// Fourteen keys are always written, while the last three appear only when set. Reading a document
// without those three gives absent values again, so nothing is lost on the way through.
void write_user_pet_override(json::Writer& w, const UserPetOverride& o) {
  w.begin_object();
  w.key("sex");
  w.string(o.sex);
  w.key("breed");
  w.string(o.breed);
  w.key("temperament");
  w.string(o.temperament);
  w.key("ageGroup");
  w.string(o.age_group);
  w.key("birthday");
  w.string(o.birthday);
  w.key("mealTimes");
  detail::write_string_list(w, o.meal_times);
  w.key("sleepWindow");
  detail::write_string_list(w, o.sleep_window);
  w.key("playPreference");
  w.floating(o.play_preference);
  w.key("attentionSeeking");
  w.floating(o.attention_seeking);
  w.key("sourcePhotoPaths");
  detail::write_string_list(w, o.source_photo_paths);
  w.key("referenceSelection");
  // The key is already out at this point, so an absent selection still needs a value after it.
  if (o.reference_selection) {
    write_reference_selection(w, *o.reference_selection);
  } else {
    w.null();
  }
  w.key("generatedImagePaths");
  detail::write_string_list(w, o.generated_image_paths);
  w.key("generatedVideoPaths");
  detail::write_string_list(w, o.generated_video_paths);
  w.key("petVideoPath");
  detail::write_optional_string(w, o.pet_video_path);
  write_key_if_present(w, "companionId", o.companion_id);
  write_key_if_present(w, "residentId", o.resident_id);
  write_key_if_present(w, "moveInDate", o.move_in_date);
  w.end_object();
}

void write_user_pet_overrides(json::Writer& w, const UserPetOverrides& overrides) {
  w.begin_object();
  // The map iterates in key order, so equal overrides are written with their ids in the same
  // order.
  for (const auto& [server_id, override_] : overrides) {
    w.key(server_id);
    write_user_pet_override(w, override_);
  }
  w.end_object();
}

// Works on its own copy and never fails: each member is normalized, replaced by a default or
// emptied. Breed and birthday come out empty whatever went in, so a value read from a file lasts
// only until this step.
UserPetOverride validate_user_pet_override(UserPetOverride o) {
  static const UserPetOverride kDefaults;

  o.sex = detail::normalize_sex(o.sex);
  // The pet's breed is the server pet's; an override never carries one.
  o.breed.clear();
  o.temperament = detail::normalize_temperament(o.temperament);
  o.age_group = detail::normalize_age_group(o.age_group);
  o.birthday.clear();
  // The struct's own defaults serve as the fallback, here 08:30 and 18:30, and for sleep 23:30 and
  // 07:00.
  o.meal_times = detail::normalize_clock_times_or(std::move(o.meal_times), kDefaults.meal_times);
  o.sleep_window =
      detail::normalize_clock_times_or(std::move(o.sleep_window), kDefaults.sleep_window);
  o.play_preference = detail::normalize_unit_fraction(o.play_preference, kDefaults.play_preference);
  o.attention_seeking =
      detail::normalize_unit_fraction(o.attention_seeking, kDefaults.attention_seeking);
  // Must come before the reference selection, which is checked against this list in its final,
  // limited form rather than as it was read.
  o.source_photo_paths =
      normalize_limited_path_list(std::move(o.source_photo_paths), kMaxSourcePhotos);
  if (o.reference_selection) {
    o.reference_selection =
        normalize_pet_reference_selection(std::move(*o.reference_selection), o.source_photo_paths);
  }
  o.generated_image_paths = normalize_path_list(std::move(o.generated_image_paths));
  o.generated_video_paths = normalize_path_list(std::move(o.generated_video_paths));
  // A value that normalizes to absent is written as null for the video path, while the three below
  // it lose their key in the JSON.
  o.pet_video_path = core::normalize_optional_string(o.pet_video_path);
  o.companion_id = core::normalize_optional_string(o.companion_id);
  o.resident_id = core::normalize_optional_string(o.resident_id);
  o.move_in_date = core::normalize_optional_string(o.move_in_date);
  return o;
}

UserPetOverrides collect_user_pet_overrides(UserPetOverrides overrides,
                                            const std::set<std::string>* known_ids) {
  UserPetOverrides out;
  for (auto& [key, override_] : overrides) {
    // Trimming can make two keys equal, and then the later one in map order wins. The keys " a",
    // "a" and "a " are visited in that order, so the override under "a " is the one kept for "a".
    std::string id(core::trim_white_space(key));
    // A null known_ids turns the membership check off, whereas an empty set drops every override.
    // The check uses the trimmed id, so " a" survives when "a" is known.
    if (id.empty() || (known_ids != nullptr && !known_ids->contains(id))) {
      continue;
    }
    out.insert_or_assign(std::move(id), validate_user_pet_override(std::move(override_)));
  }
  return out;
}

} // namespace zorlan::pets
