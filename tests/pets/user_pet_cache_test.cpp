/*
 * Checks the cache as a value and as JSON text, without a file. Reading accepts or refuses the
 * whole text but keeps ids exactly as written; trimming and dropping happen only in validation, so
 * the two are tested apart. Writing is compared byte for byte in compact form and read back part
 * by part in pretty form. Most tests walk a table of cases and name the failing row.
 */
#include "json_helpers.h"
#include "pets/user_pet_cache.h"

#include <gtest/gtest.h>

namespace zorlan::pets {
namespace {

using core::json::Style;
using test::parse_json;
using test::write_json;

// Sets only the id, so the comparisons below also show that every other member kept its default.
CachedServerPet pet(std::string id) {
  CachedServerPet p;
  p.server_id = std::move(id);
  return p;
}

UserPetOverride override_with_sex(std::string sex) {
  UserPetOverride o;
  o.sex = std::move(sex);
  return o;
}

TEST(UserPetCacheValidate, KeepsOverridesAndActiveIdOnlyForSurvivingPets) {
  struct Case {
    const char* name;
    UserPetCache input;
    UserPetCache expected;
  };
  // Each row holds the input, then the expected result. Ids are trimmed before they are matched:
  // an active id " p1\t" finds the pet "p1", and the key " p1 " becomes "p1". Pets whose ids are
  // equal after trimming both stay and share one override. The sex "male" becomes "boy" because
  // validation also runs over each surviving override.
  const Case cases[] = {
      {"only pet has a blank id",
       {{pet("   ")}, {{"   ", UserPetOverride{}}}, "   "},
       {{}, {}, std::nullopt}},
      {"two pets share an id and one override",
       {{pet("p1"), pet(" p1 ")}, {{"p1", override_with_sex("male")}}, "p1"},
       {{pet("p1"), pet("p1")}, {{"p1", override_with_sex("boy")}}, "p1"}},
      {"override and active id keys trimmed",
       {{pet("p1")}, {{" p1 ", UserPetOverride{}}, {"p9", UserPetOverride{}}}, " p1\t"},
       {{pet("p1")}, {{"p1", UserPetOverride{}}}, "p1"}},
      {"active id naming no pet", {{pet("p1")}, {}, "p9"}, {{pet("p1")}, {}, std::nullopt}},
      {"active id of a rejected pet",
       {{pet(""), pet("p2")}, {{"p2", UserPetOverride{}}}, ""},
       {{pet("p2")}, {{"p2", UserPetOverride{}}}, std::nullopt}},
      {"no pets drops everything", {{}, {{"p1", UserPetOverride{}}}, "p1"}, {{}, {}, std::nullopt}},
      {"absent active id stays absent",
       {{pet("p1")}, {}, std::nullopt},
       {{pet("p1")}, {}, std::nullopt}},
  };
  for (const Case& c : cases) {
    const UserPetCache once = validate_user_pet_cache(c.input);
    EXPECT_EQ(once, c.expected) << c.name;
    // Validating twice must change nothing more: the cache is validated when saved and again when
    // loaded, and a second change would make the two differ.
    EXPECT_EQ(validate_user_pet_cache(once), once) << c.name;
  }
}

TEST(UserPetCacheWrite, CompactBytesAndMembersReadBack) {
  EXPECT_EQ(write_json(UserPetCache{}, write_user_pet_cache, Style::Compact),
            R"({"userPets":[],"userPetOverrides":{},"activePetId":null})");

  UserPetOverride o;
  o.companion_id = "c1";
  const UserPetCache cache{{pet("p1")}, {{"p1", o}}, "p1"};
  // Absent members of a pet are written as null, but the override ends at companionId: its absent
  // residentId and moveInDate have no key. The default meal times and sleep window are written out
  // in full.
  EXPECT_EQ(write_json(cache, write_user_pet_cache, Style::Compact),
            R"({"userPets":[{"serverId":"p1","name":"","species":null,"breed":null,)"
            R"("ageYears":null,"sex":null,"updatedAt":"","generationStatus":null,)"
            R"("source":"user","companionId":null,"residentId":null,"moveInDate":null,)"
            R"("displayImageUrl":null,"homeDenImageUrl":null,"referenceImageUrls":[]}],)"
            R"("userPetOverrides":{"p1":{"sex":"unknown","breed":"","temperament":"balanced",)"
            R"("ageGroup":"adult","birthday":"","mealTimes":["08:30","18:30"],)"
            R"("sleepWindow":["23:30","07:00"],"playPreference":0.5,"attentionSeeking":0.45,)"
            R"("sourcePhotoPaths":[],"referenceSelection":null,"generatedImagePaths":[],)"
            R"("generatedVideoPaths":[],"petVideoPath":null,"companionId":"c1"}},)"
            R"("activePetId":"p1"})");

  // Reads each part with its own reader instead of the whole-cache reader, so a mistake shared by
  // writing and reading the outer object would still show.
  const core::json::Value pretty =
      parse_json(write_json(cache, write_user_pet_cache, Style::Pretty));
  ASSERT_TRUE(pretty.is_object());
  const core::json::Value* pets = pretty.find("userPets");
  ASSERT_NE(pets, nullptr);
  ASSERT_TRUE(pets->is_array());
  ASSERT_EQ(pets->as_array().size(), 1u);
  EXPECT_EQ(read_cached_server_pet(pets->as_array()[0]), cache.user_pets[0]);
  const core::json::Value* overrides = pretty.find("userPetOverrides");
  ASSERT_NE(overrides, nullptr);
  EXPECT_EQ(read_user_pet_overrides(*overrides), cache.user_pet_overrides);
  EXPECT_EQ(*pretty.find("activePetId"), core::json::Value("p1"));
}

TEST(UserPetCacheRead, MissingKeysAreEmptyAndUnknownKeysSkipped) {
  struct Case {
    const char* text;
    UserPetCache expected;
  };
  // Nothing is trimmed or matched here: " p9 " stays padded and needs no pet. Key names are
  // case-sensitive, so "UserPets" is skipped as unknown, and its number does no harm. In the array
  // form the position decides: pets, then overrides, then the active id, and a short array leaves
  // the rest empty.
  const Case cases[] = {
      {"{}", {}},
      {" [] ", {}},
      {R"({"activePetId": null})", {}},
      {R"({"other": {"userPets": 5}, "UserPets": 1, "activePetId": " p9 "})", {{}, {}, " p9 "}},
      {R"([[{"serverId": " p1 "}], {" p1 ": {}}, "p1"])",
       {{pet(" p1 ")}, {{" p1 ", UserPetOverride{}}}, "p1"}},
      // Repeated server ids inside the map are no error: the later member wins.
      {R"({"userPetOverrides": {"p1": {"sex": "boy"}, "p1": {"sex": "girl"}}})",
       {{}, {{"p1", override_with_sex("girl")}}, std::nullopt}},
  };
  for (const Case& c : cases) {
    auto read = read_user_pet_cache_text(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().to_string();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// Unlike a missing key, a part of the wrong type is not replaced by a default. One bad pet or
// override fails the read, even next to good ones.
TEST(UserPetCacheRead, AnyWrongPartFailsTheWholeCache) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // A repeated activePetId is an error because it is a fixed field, whereas repeated pet ids
  // within the override map are allowed. The age 3.0 is refused although its value is whole, and
  // an array of four is one longer than the three parts.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct UserPetCache"},
      {"", ""},
      {"\"cache\"", "expected struct UserPetCache"},
      {R"({"activePetId": 1})", "integer `1`"},
      {R"({"userPets": null})", "expected a sequence"},
      {R"({"userPets": [null]})", "expected struct CachedServerPet"},
      {R"({"userPets": [{"serverId": "a"}, {"serverId": "b", "ageYears": 3.0}]})",
       "floating point `3.0`"},
      {R"({"userPetOverrides": []})", "expected a map"},
      {R"({"userPetOverrides": {"p1": null}})", "expected struct UserPetOverride"},
      {R"({"userPetOverrides": {"p1": {"mealTimes": [null]}}})", "expected a string"},
      {R"({"activePetId": "a", "activePetId": "b"})", "duplicate field `activePetId`"},
      {R"([[], {}, null, null])", "invalid length 4"},
      {R"({"userPets": []} x)", ""},
  };
  for (const Case& c : cases) {
    auto read = read_user_pet_cache_text(c.text);
    // Has to stop the test, as the next check takes the error out of the result.
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_NE(read.error().message.find(c.error_part), std::string::npos)
        << c.text << ": " << read.error().to_string();
  }
}

} // namespace
} // namespace zorlan::pets
