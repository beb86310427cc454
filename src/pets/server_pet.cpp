/*
 * Reads, writes and normalises the pets that the back end describes. The reader takes values as
 * they come, and validate_cached_server_pet then trims them and reduces the fields with a fixed
 * vocabulary to known words. Only a blank server id rejects a pet; other unusable values are
 * cleared or replaced while the pet is kept. The list version applies the same rules to each pet
 * and leaves out the rejected ones.
 */
#include "pets/server_pet.h"

#include "core/json_read.h"
#include "core/text.h"
#include "pets/pet_profile.h"
#include "pets/record_json.h"

#include <array>
#include <string_view>

namespace zorlan::pets {

namespace json = core::json;

namespace {

// Each value is the index of its key in kFields, and the reader switches on it. Inserting a field
// means adding it at the same position in both lists, or later values land in the wrong members.
enum Field : std::size_t {
  kServerId,
  kName,
  kSpecies,
  kBreed,
  kAgeYears,
  kSex,
  kUpdatedAt,
  kGenerationStatus,
  kSource,
  kCompanionId,
  kResidentId,
  kMoveInDate,
  kDisplayImageUrl,
  kHomeDenImageUrl,
  kReferenceImageUrls,
};
constexpr std::array<std::string_view, 15> kFields{
    "serverId",   "name",       "species",          "breed",           "ageYears",
    "sex",        "updatedAt",  "generationStatus", "source",          "companionId",
    "residentId", "moveInDate", "displayImageUrl",  "homeDenImageUrl", "referenceImageUrls",
};

// Inclusive upper limit: 50 is kept, 51 is cleared.
constexpr std::int32_t kMaxAgeYears = 50;

// The trimmed value when it is one of `allowed`, else absent.
template <std::size_t N>
std::optional<std::string> one_of(const std::optional<std::string>& value,
                                  const std::array<std::string_view, N>& allowed) {
  // An absent value stays absent. The comparison is case-sensitive, so with "cat" allowed, " cat "
  // gives "cat" and "Cat" gives nothing.
  if (!value) {
    return std::nullopt;
  }
  const std::string_view t = core::trim_white_space(*value);
  for (std::string_view word : allowed) {
    if (t == word) {
      // `t` is a view into the caller's string, so the match is returned as its own copy; callers
      // assign the result over that very string.
      return std::string(t);
    }
  }
  return std::nullopt;
}

// Accepts the same four words as the profile's sex rule, but trims first and leaves an unmatched
// value absent instead of turning it into "unknown". Thus " male " becomes "boy", and "unknown"
// itself becomes absent.
std::optional<std::string> normalize_server_sex(const std::optional<std::string>& sex) {
  if (!sex) {
    return std::nullopt;
  }
  const std::string_view t = core::trim_white_space(*sex);
  if (t == "boy" || t == "male") {
    return "boy";
  }
  if (t == "girl" || t == "female") {
    return "girl";
  }
  return std::nullopt;
}

} // namespace

const char* default_pet_source() {
  return "user";
}

CachedServerPet read_cached_server_pet(const json::Value& v) {
  CachedServerPet pet;
  // Set before the fields are read, so a record without a source keeps it and one that names a
  // source overwrites it.
  pet.source = default_pet_source();
  json::read_record(v, "CachedServerPet", kFields,
                    [&](std::size_t field, const json::Value& value) {
                      switch (field) {
                      case kServerId:
                        pet.server_id = json::read_string(value);
                        break;
                      case kName:
                        pet.name = json::read_string(value);
                        break;
                      case kSpecies:
                        pet.species = json::read_optional_string(value);
                        break;
                      case kBreed:
                        pet.breed = json::read_optional_string(value);
                        break;
                      case kAgeYears:
                        // The range is not checked here; an age of 80 is read as it stands and
                        // cleared later by validation.
                        pet.age_years = json::read_optional_i32(value);
                        break;
                      case kSex:
                        pet.sex = json::read_optional_string(value);
                        break;
                      case kUpdatedAt:
                        pet.updated_at = json::read_string(value);
                        break;
                      case kGenerationStatus:
                        pet.generation_status = json::read_optional_string(value);
                        break;
                      case kSource:
                        pet.source = json::read_string(value);
                        break;
                      case kCompanionId:
                        pet.companion_id = json::read_optional_string(value);
                        break;
                      case kResidentId:
                        pet.resident_id = json::read_optional_string(value);
                        break;
                      case kMoveInDate:
                        pet.move_in_date = json::read_optional_string(value);
                        break;
                      case kDisplayImageUrl:
                        pet.display_image_url = json::read_optional_string(value);
                        break;
                      case kHomeDenImageUrl:
                        pet.home_den_image_url = json::read_optional_string(value);
                        break;
                      case kReferenceImageUrls:
                        pet.reference_image_urls = json::read_string_list(value);
                        break;
                      default:
                        break;
                      }
                    });
  return pet;
}

// Key spellings must stay equal to those in kFields, since the reader finds the values by them.
// Values are written as held, without being normalised first.
void write_cached_server_pet(json::Writer& w, const CachedServerPet& pet) {
  w.begin_object();
  w.key("serverId");
  w.string(pet.server_id);
  w.key("name");
  w.string(pet.name);
  w.key("species");
  detail::write_optional_string(w, pet.species);
  w.key("breed");
  detail::write_optional_string(w, pet.breed);
  w.key("ageYears");
  // An unknown age is written as null, which keeps it distinct from an age of 0.
  if (pet.age_years) {
    w.integer(*pet.age_years);
  } else {
    w.null();
  }
  w.key("sex");
  detail::write_optional_string(w, pet.sex);
  w.key("updatedAt");
  w.string(pet.updated_at);
  w.key("generationStatus");
  detail::write_optional_string(w, pet.generation_status);
  w.key("source");
  w.string(pet.source);
  w.key("companionId");
  detail::write_optional_string(w, pet.companion_id);
  w.key("residentId");
  detail::write_optional_string(w, pet.resident_id);
  w.key("moveInDate");
  detail::write_optional_string(w, pet.move_in_date);
  w.key("displayImageUrl");
  detail::write_optional_string(w, pet.display_image_url);
  w.key("homeDenImageUrl");
  detail::write_optional_string(w, pet.home_den_image_url);
  w.key("referenceImageUrls");
  detail::write_string_list(w, pet.reference_image_urls);
  w.end_object();
}

std::optional<CachedServerPet> validate_cached_server_pet(CachedServerPet pet) {
  // Trimming comes before the blank test, so an id made only of white space counts as empty. The
  // trimmed id is also the form the user pet cache collects and compares the active pet against.
  pet.server_id = std::string(core::trim_white_space(pet.server_id));
  if (pet.server_id.empty()) {
    return std::nullopt;
  }
  // Unlike the id, a name that trims to nothing is allowed and stays as an empty string.
  pet.name = std::string(core::trim_white_space(pet.name));
  pet.species = one_of(pet.species, std::array<std::string_view, 3>{"cat", "dog", "other"});
  pet.breed = core::normalize_optional_string(pet.breed);
  // Out-of-range ages are cleared, not clamped: -1 and 51 become absent, 0 and 50 stay.
  if (pet.age_years && (*pet.age_years < 0 || *pet.age_years > kMaxAgeYears)) {
    pet.age_years.reset();
  }
  pet.sex = normalize_server_sex(pet.sex);
  pet.updated_at = std::string(core::trim_white_space(pet.updated_at));
  pet.generation_status = one_of(pet.generation_status,
                                 std::array<std::string_view, 3>{"generating", "setup", "ready"});
  // This field always ends up with a value: " adopted " becomes "adopted", and every other text,
  // including an empty one, becomes "user".
  pet.source = core::trim_white_space(pet.source) == "adopted" ? "adopted" : "user";
  pet.companion_id = core::normalize_optional_string(pet.companion_id);
  pet.resident_id = core::normalize_optional_string(pet.resident_id);
  pet.move_in_date = core::normalize_optional_string(pet.move_in_date);
  pet.display_image_url = core::normalize_optional_string(pet.display_image_url);
  pet.home_den_image_url = core::normalize_optional_string(pet.home_den_image_url);
  // Image URLs go through the same list normaliser that pet profiles declare for their paths.
  pet.reference_image_urls = normalize_path_list(std::move(pet.reference_image_urls));
  return pet;
}

// Survivors keep their order, and pets sharing a server id are all kept because ids are not
// compared here. Three pets with a blank id on the second give the first and third.
std::vector<CachedServerPet> validate_cached_server_pets(std::vector<CachedServerPet> pets) {
  std::vector<CachedServerPet> kept;
  kept.reserve(pets.size());
  for (CachedServerPet& pet : pets) {
    if (auto valid = validate_cached_server_pet(std::move(pet))) {
      kept.push_back(std::move(*valid));
    }
  }
  return kept;
}

} // namespace zorlan::pets
