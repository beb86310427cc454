/*
 * Carries pet profiles between JSON and memory and brings their fields into the accepted forms.
 * Reading does not run the validation, so a profile that was only read may still hold untrimmed
 * text, unknown words or numbers out of range. Validation repairs instead of rejecting: it trims,
 * drops or replaces values field by field and returns a profile in every case. Taking built-in
 * pets out of a list is a separate step.
 */
#include "pets/pet_profile.h"

#include "core/json_read.h"
#include "core/text.h"
#include "pets/pet_rules.h"
#include "pets/record_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zorlan::pets {

namespace json = core::json;

namespace {

// Each enumerator is the index of its JSON name in kFields, and the reader's switch depends on
// that. Adding, removing or moving an entry must be done in both places, or values land in the
// wrong member.
enum Field : std::size_t {
  kId,
  kServerId,
  kSource,
  kName,
  kAge,
  kBirthday,
  kSex,
  kBreed,
  kSpecies,
  kSourcePhotoPaths,
  kReferenceSelection,
  kGeneratedImagePaths,
  kGeneratedVideoPaths,
  kPetVideoPath,
  kTemperament,
  kAgeGroup,
  kMealTimes,
  kSleepWindow,
  kPlayPreference,
  kAttentionSeeking,
};
// In the order of Field: kAge is 4, and "age" is the fifth name. The size is written out and must
// change with the list; with too few names the array would end in empty ones.
constexpr std::array<std::string_view, 20> kFields{
    "id",
    "serverId",
    "source",
    "name",
    "age",
    "birthday",
    "sex",
    "breed",
    "species",
    "sourcePhotoPaths",
    "referenceSelection",
    "generatedImagePaths",
    "generatedVideoPaths",
    "petVideoPath",
    "temperament",
    "ageGroup",
    "mealTimes",
    "sleepWindow",
    "playPreference",
    "attentionSeeking",
};

std::optional<PetReferenceSelection> read_optional_selection(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return read_reference_selection(v);
}

// An unsigned 32-bit decimal: at most one leading "+", then one or more digits.
std::optional<std::uint32_t> parse_clock_field(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  // Tested after the sign is removed, so a lone "+" is refused as well. A second "+" fails in the
  // loop as a non-digit.
  if (text.empty()) {
    return std::nullopt;
  }
  // Wider than the result, so the test after each digit catches overflow before it can wrap: at
  // most 4294967295 enters a step, and ten times that plus 9 still fits in 64 bits.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

bool is_builtin_id(std::string_view id) {
  return id == "builtin-dog" || id == "builtin-cat";
}

std::string trimmed(const std::string& s) {
  return std::string(core::trim_white_space(s));
}

} // namespace

namespace detail {

// The match is exact, without trimming or folding case: "male" becomes "boy", but "Male" becomes
// "unknown".
std::string normalize_sex(const std::string& sex) {
  if (sex == "boy" || sex == "girl" || sex == "unknown") {
    return sex;
  }
  if (sex == "male") {
    return "boy";
  }
  if (sex == "female") {
    return "girl";
  }
  return "unknown";
}

std::string normalize_temperament(const std::string& temperament) {
  if (temperament == "lazy" || temperament == "active" || temperament == "balanced") {
    return temperament;
  }
  return "balanced";
}

std::string normalize_age_group(const std::string& age_group) {
  if (age_group == "adult" || age_group == "kitten" || age_group == "senior") {
    return age_group;
  }
  return "adult";
}

double normalize_unit_fraction(double value, double fallback) {
  // Tested before the clamp, which would let NaN through because its comparisons with NaN are
  // false. Infinity takes the fallback too, while 1.7 becomes 1.0 and -0.2 becomes 0.0.
  if (!std::isfinite(value)) {
    return fallback;
  }
  return std::clamp(value, 0.0, 1.0);
}

std::vector<std::string> normalize_clock_times_or(std::vector<std::string> times,
                                                  const std::vector<std::string>& default_pair) {
  std::vector<std::string> valid = normalize_clock_times(std::move(times));
  // The default steps in only when nothing valid is left. A partly valid list is not topped up:
  // "07:00" and "25:00" leave just "07:00".
  return valid.empty() ? default_pair : valid;
}

} // namespace detail

PetProfile read_pet_profile(const json::Value& v) {
  PetProfile p;
  // Fills a default-constructed profile one field at a time, so a field this callback is not
  // called for keeps its member default.
  json::read_record(v, "PetProfile", kFields, [&](std::size_t field, const json::Value& value) {
    switch (field) {
    case kId:
      p.id = json::read_string(value);
      break;
    case kServerId:
      p.server_id = json::read_optional_string(value);
      break;
    case kSource:
      p.source = json::read_string(value);
      break;
    case kName:
      p.name = json::read_string(value);
      break;
    case kAge:
      p.age = json::read_string(value);
      break;
    case kBirthday:
      p.birthday = json::read_string(value);
      break;
    case kSex:
      p.sex = json::read_string(value);
      break;
    case kBreed:
      p.breed = json::read_string(value);
      break;
    case kSpecies:
      p.species = json::read_optional_string(value);
      break;
    case kSourcePhotoPaths:
      p.source_photo_paths = json::read_string_list(value);
      break;
    case kReferenceSelection:
      p.reference_selection = read_optional_selection(value);
      break;
    case kGeneratedImagePaths:
      p.generated_image_paths = json::read_string_list(value);
      break;
    case kGeneratedVideoPaths:
      p.generated_video_paths = json::read_string_list(value);
      break;
    case kPetVideoPath:
      p.pet_video_path = json::read_optional_string(value);
      break;
    case kTemperament:
      p.temperament = json::read_string(value);
      break;
    case kAgeGroup:
      p.age_group = json::read_string(value);
      break;
    case kMealTimes:
      p.meal_times = json::read_string_list(value);
      break;
    case kSleepWindow:
      p.sleep_window = json::read_string_list(value);
      break;
    case kPlayPreference:
      p.play_preference = json::read_f64(value);
      break;
    case kAttentionSeeking:
      p.attention_seeking = json::read_f64(value);
      break;
    default:
      break;
    }
  });
  return p;
}

// The key names are spelled out again here and must agree with kFields, or the reader will not
// match them to their fields.
void write_pet_profile(json::Writer& w, const PetProfile& p) {
  w.begin_object();
  w.key("id");
  w.string(p.id);
  w.key("serverId");
  detail::write_optional_string(w, p.server_id);
  w.key("source");
  w.string(p.source);
  w.key("name");
  w.string(p.name);
  w.key("age");
  w.string(p.age);
  w.key("birthday");
  w.string(p.birthday);
  w.key("sex");
  w.string(p.sex);
  w.key("breed");
  w.string(p.breed);
  w.key("species");
  detail::write_optional_string(w, p.species);
  w.key("sourcePhotoPaths");
  detail::write_string_list(w, p.source_photo_paths);
  w.key("referenceSelection");
  if (p.reference_selection) {
    write_reference_selection(w, *p.reference_selection);
  } else {
    // Null keeps the key present and reads back as no selection.
    w.null();
  }
  w.key("generatedImagePaths");
  detail::write_string_list(w, p.generated_image_paths);
  w.key("generatedVideoPaths");
  detail::write_string_list(w, p.generated_video_paths);
  w.key("petVideoPath");
  detail::write_optional_string(w, p.pet_video_path);
  w.key("temperament");
  w.string(p.temperament);
  w.key("ageGroup");
  w.string(p.age_group);
  w.key("mealTimes");
  detail::write_string_list(w, p.meal_times);
  w.key("sleepWindow");
  detail::write_string_list(w, p.sleep_window);
  w.key("playPreference");
  w.floating(p.play_preference);
  w.key("attentionSeeking");
  w.floating(p.attention_seeking);
  w.end_object();
}

PetProfile validate_pet_profile(PetProfile p) {
  // The fallbacks below come from the member defaults of PetProfile, so changing a default there
  // changes it here as well.
  static const PetProfile kDefaults;

  p.id = trimmed(p.id);
  p.server_id = core::normalize_optional_string(p.server_id);
  // Needs the trimmed id, since the built-in ids are compared exactly. The condition groups as (id
  // or source) before the choice, and a source other than "builtin" becomes "user".
  p.source = is_builtin_id(p.id) || p.source == "builtin" ? "builtin" : "user";
  p.name = trimmed(p.name);
  p.age = trimmed(p.age);
  // Dropped whatever it held, so a validated profile has an empty birthday even though the reader
  // and the writer carry the field.
  p.birthday.clear();
  p.sex = detail::normalize_sex(p.sex);
  p.breed = trimmed(p.breed);
  // Anything but "cat" or "dog" after trimming becomes no species at all, without a placeholder
  // word as for sex.
  if (p.species) {
    std::string species = trimmed(*p.species);
    p.species =
        species == "cat" || species == "dog" ? std::optional(std::move(species)) : std::nullopt;
  }
  p.source_photo_paths =
      normalize_limited_path_list(std::move(p.source_photo_paths), kMaxSourcePhotos);
  // Must follow the cleaning of the photo list, because the selection is normalised against it.
  // The other way round it would be compared with paths that are about to be trimmed or cut off.
  if (p.reference_selection) {
    p.reference_selection =
        normalize_pet_reference_selection(std::move(*p.reference_selection), p.source_photo_paths);
  }
  p.generated_image_paths = normalize_path_list(std::move(p.generated_image_paths));
  p.generated_video_paths = normalize_path_list(std::move(p.generated_video_paths));
  p.pet_video_path = core::normalize_optional_string(p.pet_video_path);
  p.temperament = detail::normalize_temperament(p.temperament);
  p.age_group = detail::normalize_age_group(p.age_group);
  p.meal_times = detail::normalize_clock_times_or(std::move(p.meal_times), kDefaults.meal_times);
  p.sleep_window =
      detail::normalize_clock_times_or(std::move(p.sleep_window), kDefaults.sleep_window);
  p.play_preference = detail::normalize_unit_fraction(p.play_preference, kDefaults.play_preference);
  p.attention_seeking =
      detail::normalize_unit_fraction(p.attention_seeking, kDefaults.attention_seeking);
  return p;
}

// Splits at the first colon, so "12:30:00" fails on the second one in its minutes. Two digits are
// not required: "7:5" and "+7:05" pass, as does "23:59", but "24:00" does not.
bool is_clock_time(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  const auto hours = parse_clock_field(text.substr(0, colon));
  const auto minutes = parse_clock_field(text.substr(colon + 1));
  return hours && minutes && *hours < 24 && *minutes < 60;
}

std::vector<std::string> normalize_clock_times(std::vector<std::string> times) {
  std::vector<std::string> out;
  for (const std::string& time : times) {
    std::string_view t = core::trim_white_space(time);
    if (is_clock_time(t)) {
      // Keeps the spelling apart from the trimming: " 7:05 " becomes "7:05", not "07:05". Order
      // and duplicates stay as they were.
      out.emplace_back(t);
    }
  }
  return out;
}

std::vector<std::string> normalize_path_list(std::vector<std::string> paths) {
  // The largest size stands for no limit, as a vector cannot hold that many strings.
  return normalize_limited_path_list(std::move(paths), std::numeric_limits<std::size_t>::max());
}

std::vector<std::string> normalize_limited_path_list(std::vector<std::string> paths,
                                                     std::size_t limit) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    // The limit counts the paths kept, not those looked at: with a limit of 2, the list "", "a", "
    // b ", "c" gives "a" and "b". Testing before adding makes a limit of 0 return an empty list.
    if (out.size() >= limit) {
      break;
    }
    std::string_view t = core::trim_white_space(path);
    if (!t.empty()) {
      out.emplace_back(t);
    }
  }
  return out;
}

bool is_legacy_builtin_pet_id(std::string_view id) {
  // The pets that earlier versions shipped built in; none of them is the user's own pet.
  static constexpr std::array<std::string_view, 5> kLegacyIds{
      "default-pet", "pet-1778671791249", "pet-1778690947501",
      "e74a6303-b8cd-4fca-8b92-1a20ee8e25aa", "e7f37cbc-e5b7-45c5-b1c3-10a61980866e"};
  // An exact comparison, so an id with white space around it must be trimmed by the caller.
  return std::find(kLegacyIds.begin(), kLegacyIds.end(), id) != kLegacyIds.end();
}

std::vector<PetProfile> validate_pet_profiles(std::vector<PetProfile> pets) {
  // Each profile is moved out and its repaired form put back in the same place, so the list keeps
  // its length and order.
  for (PetProfile& pet : pets) {
    pet = validate_pet_profile(std::move(pet));
  }
  return pets;
}

void remove_builtin_pet_profiles(std::vector<PetProfile>& pets) {
  // The source alone does not settle it: validation leaves "default-pet" with source "user" as a
  // user pet, so the legacy ids are tested here too.
  std::erase_if(pets, [](const PetProfile& pet) {
    return pet.source == "builtin" || is_builtin_id(pet.id) ||
           is_legacy_builtin_pet_id(core::trim_white_space(pet.id));
  });
}

} // namespace zorlan::pets
