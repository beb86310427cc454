/*
 * Covers one pet's override from JSON text to its validated form and back. The reader fills
 * missing keys with defaults, refuses wrong types and otherwise keeps values as they are, even out
 * of range; validation then trims, clamps or resets them. Collecting applies that validation to a
 * whole map and also cleans and filters its keys. The defaults serve as the baseline in most
 * tests, so a changed default shows up in many of them.
 */
#include "json_helpers.h"
#include "pets/user_pet_override.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace zorlan::pets {
namespace {

using core::json::Style;
using test::parse_json;
using test::read_error;
using test::write_json;

UserPetOverride read(std::string_view text) {
  return read_user_pet_override(parse_json(text));
}

TEST(UserPetOverrideRead, MissingKeysTakeDefaultsAndValuesStayAsWritten) {
  EXPECT_EQ(read("{}"), UserPetOverride{});
  // "Sex" does not match "sex", as keys are case-sensitive. Unknown keys are skipped whatever is
  // nested in them.
  EXPECT_EQ(read(R"({"Sex": "girl", "x": {"y": [null, {"z": 1}]}})"), UserPetOverride{});
  EXPECT_EQ(read(R"({"petVideoPath": null, "companionId": null, "referenceSelection": null})"),
            UserPetOverride{});

  // Padding and the out-of-range 3.5 survive reading, since correcting them is left to validation.
  // An empty mealTimes list is not a missing one: it stays empty instead of taking the two default
  // times. An empty referenceSelection object likewise gives a selection with default members, not
  // an absent one.
  UserPetOverride expected;
  expected.sex = " FEMALE ";
  expected.play_preference = 1.0;
  expected.attention_seeking = 3.5;
  expected.meal_times = {};
  expected.reference_selection = PetReferenceSelection{};
  expected.move_in_date = " 2024 ";
  EXPECT_EQ(read(R"({"sex": " FEMALE ", "playPreference": 1, "attentionSeeking": 3.5,
                     "mealTimes": [], "referenceSelection": {}, "moveInDate": " 2024 "})"),
            expected);
}

// Elements are taken in field order, and a short array leaves the remaining fields at their
// defaults.
TEST(UserPetOverrideRead, ArrayFormIsPositional) {
  UserPetOverride expected;
  expected.sex = "girl";
  EXPECT_EQ(read(R"(["girl"])"), expected);
  expected.breed = "b";
  expected.temperament = "lazy";
  EXPECT_EQ(read(R"(["girl", "b", "lazy"])"), expected);
}

TEST(UserPetOverrideRead, RefusesWrongTypes) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // Null is refused for a plain string such as sex, though petVideoPath and the ids accept it. The
  // last row has 18 elements, one more than the 17 fields, and is refused for its length even
  // though each of the first 17 would be accepted.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct UserPetOverride"},
      {"true", "expected struct UserPetOverride"},
      {R"({"sex": null})", "invalid type: null, expected a string"},
      {R"({"sex": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"companionId": 5})", "expected a string"},
      {R"({"playPreference": "1"})", "expected f64"},
      {R"({"mealTimes": [null]})", "expected a string"},
      {R"({"generatedVideoPaths": {}})", "expected a sequence"},
      {R"({"referenceSelection": {"sourcePhotoSignature": null}})",
       "invalid type: null, expected a string"},
      {R"(["unknown", "", "balanced", "adult", "", [], [], 0.5, 0.45, [], null, [], [], null,
           null, null, null, null])",
       "invalid length 18, expected struct UserPetOverride with 17 elements"},
  };
  for (const Case& c : cases) {
    const std::string error = read_error<UserPetOverride>(c.text, read_user_pet_override);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(UserPetOverrideRead, RepeatedKeyNamesItWithItsPosition) {
  EXPECT_EQ(
      read_error<UserPetOverride>("{\"sex\": \"boy\",\n\"sex\": \"girl\"}", read_user_pet_override),
      "duplicate field `sex` at line 2 column 6");
}

TEST(UserPetOverridesRead, MapOfOverridesLaterKeyWins) {
  // Pet ids are map keys and may repeat, the later one winning, while a repeated field within one
  // override is an error. The key " p2 " stays padded, and its empty array is the array form of an
  // override with every field at its default.
  const UserPetOverrides overrides =
      read_user_pet_overrides(parse_json(R"({"p1": {"sex": "boy"}, " p2 ": [],
                                             "p1": {"sex": "girl"}})"));
  ASSERT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides.at("p1").sex, "girl");
  EXPECT_EQ(overrides.at(" p2 "), UserPetOverride{});
  EXPECT_TRUE(read_user_pet_overrides(parse_json("{}")).empty());

  const auto read_map = read_user_pet_overrides;
  EXPECT_NE(read_error<UserPetOverrides>(R"({"p1": null})", read_map)
                .find("invalid type: null, expected struct UserPetOverride"),
            std::string::npos);
  // The array form exists for an override but not for the map, so even an empty array is refused
  // here.
  for (const char* not_a_map : {"[]", "null", R"("p1")"}) {
    EXPECT_NE(read_error<UserPetOverrides>(not_a_map, read_map).find("invalid type"),
              std::string::npos)
        << not_a_map;
  }
}

// Must stay a value that validation leaves unchanged, because a row of the validation table relies
// on it. That is why breed and birthday keep their defaults: validation clears both.
UserPetOverride full_override() {
  UserPetOverride o;
  o.sex = "girl";
  o.temperament = "lazy";
  o.age_group = "kitten";
  o.meal_times = {"7:00"};
  o.play_preference = 0.25;
  o.source_photo_paths = {"a.jpg"};
  // Has to agree with source_photo_paths above, or validation would drop it as stale.
  o.reference_selection =
      PetReferenceSelection{"a.jpg", {"a.jpg"}, {}, "a.jpg", {{2, "a.jpg"}}, "s", "f"};
  o.generated_image_paths = {"i.png"};
  o.generated_video_paths = {"v.mp4"};
  o.pet_video_path = "v.mp4";
  o.companion_id = "c1";
  o.resident_id = "r1";
  o.move_in_date = "2024-01-01";
  return o;
}

TEST(UserPetOverrideWrite, CompactBytesLeaveOutAbsentIds) {
  // The three ids at the end are left out when absent, while petVideoPath and referenceSelection
  // are written as null. Adding an id therefore only extends the text after petVideoPath.
  EXPECT_EQ(write_json(UserPetOverride{}, write_user_pet_override, Style::Compact),
            R"({"sex":"unknown","breed":"","temperament":"balanced","ageGroup":"adult",)"
            R"("birthday":"","mealTimes":["08:30","18:30"],"sleepWindow":["23:30","07:00"],)"
            R"("playPreference":0.5,"attentionSeeking":0.45,"sourcePhotoPaths":[],)"
            R"("referenceSelection":null,"generatedImagePaths":[],"generatedVideoPaths":[],)"
            R"("petVideoPath":null})");
  UserPetOverride with_ids;
  with_ids.companion_id = "c1";
  with_ids.move_in_date = "2024-01-01";
  const std::string text = write_json(with_ids, write_user_pet_override, Style::Compact);
  EXPECT_TRUE(
      text.ends_with(R"("petVideoPath":null,"companionId":"c1","moveInDate":"2024-01-01"})"))
      << text;
}

// The default override matters as much as the full one: left-out ids and nulls must both read back
// as absent.
TEST(UserPetOverrideWrite, RoundTripsInBothStyles) {
  UserPetOverrides overrides{{"p1", full_override()}, {"p2", UserPetOverride{}}};
  for (Style style : {Style::Compact, Style::Pretty}) {
    for (const UserPetOverride& o : {UserPetOverride{}, full_override()}) {
      EXPECT_EQ(read(write_json(o, write_user_pet_override, style)), o);
    }
    EXPECT_EQ(
        read_user_pet_overrides(parse_json(write_json(overrides, write_user_pet_overrides, style))),
        overrides);
  }
}

// Holds edits instead of whole overrides, so each row shows only what differs from the defaults.
// An empty expected edit means that everything was reset.
struct ValidationCase {
  const char* name;
  std::function<void(UserPetOverride&)> input;    // applied to the default override
  std::function<void(UserPetOverride&)> expected; // applied to the default override
};

TEST(UserPetOverrideValidate, AppliesEveryRuleAndIsIdempotent) {
  using O = UserPetOverride;
  // Fixed words must match exactly: "female" becomes "girl", but the padded form falls back to
  // "unknown". For the ten photos, blanks go before the list is cut to eight, so "9" still fits
  // and "10" does not.
  const ValidationCase cases[] = {
      {"default unchanged", [](O&) {}, [](O&) {}},
      {"full override unchanged", [](O& o) { o = full_override(); },
       [](O& o) { o = full_override(); }},
      {"female", [](O& o) { o.sex = "female"; }, [](O& o) { o.sex = "girl"; }},
      {"padded female", [](O& o) { o.sex = " female "; }, [](O&) {}},
      {"breed and birthday dropped",
       [](O& o) {
         // Both are cleared although they look like ordinary values.
         o.breed = "Shiba";
         o.birthday = "2020-01-01";
       },
       [](O&) {}},
      {"Lazy and puppy",
       [](O& o) {
         // The capital letter is enough to reject "Lazy", and "puppy" is not an accepted age
         // group, so the defaults "balanced" and "adult" return.
         o.temperament = "Lazy";
         o.age_group = "puppy";
       },
       [](O&) {}},
      {"ten photos, second blank",
       [](O& o) { o.source_photo_paths = {"1", "", "3", "4", "5", "6", "7", "8", "9", "10"}; },
       [](O& o) { o.source_photo_paths = {"1", "3", "4", "5", "6", "7", "8", "9"}; }},
      {"fractions",
       [](O& o) {
         // Too large a number is clamped, 1.7 to 1.0. NaN has no nearest bound and takes the
         // default 0.45.
         o.play_preference = 1.7;
         o.attention_seeking = std::nan("");
       },
       [](O& o) { o.play_preference = 1.0; }},
      {"clock times",
       [](O& o) {
         // Times are trimmed first, so " 6:00 " stays as "6:00", while 6:60 is no clock time and
         // goes. One good meal time is enough to keep the list; the sleep window has none and
         // returns to its default pair.
         o.meal_times = {" 6:00 ", "6:60"};
         o.sleep_window = {"x"};
       },
       [](O& o) { o.meal_times = {"6:00"}; }},
      {"path lists and video",
       [](O& o) {
         o.generated_image_paths = {" ", " i "};
         o.generated_video_paths = {"v", ""};
         // A path of spaces becomes absent, not an empty string.
         o.pet_video_path = "  ";
       },
       [](O& o) {
         o.generated_image_paths = {"i"};
         o.generated_video_paths = {"v"};
       }},
      {"ids trimmed or dropped",
       [](O& o) {
         o.companion_id = " c1 ";
         o.resident_id = "\t";
         o.move_in_date = "";
       },
       [](O& o) { o.companion_id = "c1"; }},
      {"stale selection dropped",
       [](O& o) {
         o.source_photo_paths = {"a", "b"};
         // Covers only "a" while the photos are "a" and "b", so it no longer fits the list and is
         // removed. The photos stay.
         o.reference_selection = PetReferenceSelection{"a", {"a"}, {}, {}, {}, {}, {}};
       },
       [](O& o) {
         o.source_photo_paths = {"a", "b"};
       }},
  };
  for (const ValidationCase& c : cases) {
    UserPetOverride input;
    c.input(input);
    UserPetOverride expected;
    c.expected(expected);
    const UserPetOverride once = validate_user_pet_override(input);
    EXPECT_EQ(once, expected) << c.name;
    // Also rules out a NaN left in the result, since NaN does not compare equal to itself.
    EXPECT_EQ(validate_user_pet_override(once), once) << c.name;
  }
}

TEST(CollectUserPetOverrides, TrimsKeysDropsUnknownAndValidatesValues) {
  UserPetOverride male;
  male.sex = "male";
  UserPetOverride boy;
  boy.sex = "boy";

  // The tab key and the empty key are blank after trimming and are dropped even when no ids are
  // given to filter by.
  const UserPetOverrides source{
      {" p1 ", male}, {"\t", male}, {"", male}, {"p9", male}, {"p2", UserPetOverride{}}};
  const std::set<std::string> known{"p1", "p2"};
  const std::set<std::string> none;

  struct Case {
    const char* name;
    // A null pointer means no filter, so p9 stays. An empty set is a filter that knows no pet, so
    // nothing stays.
    const std::set<std::string>* known_ids;
    UserPetOverrides expected;
  };
  const Case cases[] = {
      {"no known ids", nullptr, {{"p1", boy}, {"p9", boy}, {"p2", UserPetOverride{}}}},
      {"known ids", &known, {{"p1", boy}, {"p2", UserPetOverride{}}}},
      {"empty known ids", &none, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collect_user_pet_overrides(source, c.known_ids), c.expected) << c.name;
  }

  // Both keys become "p1" after trimming and must merge into one entry. Which of the two values
  // wins is deliberately not checked.
  const UserPetOverrides same_after_trim =
      collect_user_pet_overrides({{"p1", male}, {" p1", UserPetOverride{}}}, nullptr);
  ASSERT_EQ(same_after_trim.size(), 1u);
  EXPECT_TRUE(same_after_trim.contains("p1"));
}

} // namespace
} // namespace zorlan::pets
