/*
 * Tests the life of a pet profile: reading it from JSON, validating it, removing built-in pets
 * from a list, and writing it back. Reading checks types and keeps values as they were written,
 * while validation is a separate step that trims, clamps, or falls back to defaults. Removal works
 * on ids and sources, so its result depends on whether validation ran first. Written bytes are
 * pinned and then read back to show that nothing is lost.
 */
#include "json_helpers.h"
#include "pets/pet_profile.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::pets {
namespace {

using core::json::Style;
using test::parse_json;
using test::read_error;
using test::write_json;

using Strings = std::vector<std::string>;

TEST(ClockTime, AcceptsOnlyHoursAndMinutesInRange) {
  struct Case {
    const char* text;
    bool want;
  };
  // Each side may have one leading plus and any number of zeros, and must then be at most 23 or
  // 59. 4294967296 is 2^32, which must be refused and not wrap round to hour 0. A minus sign fails
  // even for -0, and spaces are not skipped here; trimming is the list function's work.
  const Case cases[] = {
      {"00:00", true},
      {"8:5", true},
      {"+7:05", true},
      {"007:0005", true},
      {"23:59", true},
      {"7:+5", true},
      {"24:00", false},
      {"12:60", false},
      {"12", false},
      {"12:", false},
      {":30", false},
      {"12:30:00", false},
      {"12: 30", false},
      {" 12:30", false},
      {"+:30", false},
      {"++7:05", false},
      {"-1:05", false},
      {"7:-0", false},
      {"4294967296:00", false},
      {"00:4294967295", false},
      {"0000000000007:00", true},
      {"", false},
      {"a:b", false},
      {"\xef\xbc\x91:00", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_clock_time(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(ListPasses, TrimAndFilter) {
  // Entries are trimmed before they are checked but not rewritten, so " 7:05 " is kept as 7:05 and
  // not padded to 07:05.
  EXPECT_EQ(normalize_clock_times({" 7:05 ", "25:00", "noon", "8:60", "07:30:00", ""}),
            Strings{"7:05"});
  EXPECT_EQ(normalize_clock_times({}), Strings{});
  // Blank entries go, while order and repeats stay.
  EXPECT_EQ(normalize_path_list({" a ", "", "\t", "b", "a"}), (Strings{"a", "b", "a"}));

  // The two blank entries come first to show that blanks are dropped before the limit is applied.
  // If they used up places, only p0 to p5 would fit into the eight.
  Strings paths{" ", "\u2003"};
  for (int i = 0; i < 10; ++i) {
    paths.push_back(" p" + std::to_string(i));
  }
  EXPECT_EQ(normalize_limited_path_list(paths, 8),
            (Strings{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
  EXPECT_EQ(normalize_limited_path_list(paths, 0), Strings{});
}

// Both edits start from a default profile, so an empty expected edit means that the input value is
// replaced by the field's default.
struct ValidationCase {
  const char* name;
  std::function<void(PetProfile&)> input;    // applied to the default profile
  std::function<void(PetProfile&)> expected; // applied to the default profile
};

const std::vector<ValidationCase>& validation_cases() {
  static const std::vector<ValidationCase> cases = {
      {"default passes unchanged", [](PetProfile&) {}, [](PetProfile&) {}},
      {"male", [](PetProfile& p) { p.sex = "male"; }, [](PetProfile& p) { p.sex = "boy"; }},
      {"female", [](PetProfile& p) { p.sex = "female"; }, [](PetProfile& p) { p.sex = "girl"; }},
      {"girl kept", [](PetProfile& p) { p.sex = "girl"; }, [](PetProfile& p) { p.sex = "girl"; }},
      {"Male", [](PetProfile& p) { p.sex = "Male"; }, [](PetProfile&) {}},
      {"spaced girl", [](PetProfile& p) { p.sex = " girl"; }, [](PetProfile&) {}},
      {"padded builtin id",
       [](PetProfile& p) {
         // The id is trimmed before it is looked at, and a built-in id then overrides whatever
         // source the profile gave.
         p.id = " builtin-cat ";
         p.source = "whatever";
       },
       [](PetProfile& p) {
         p.id = "builtin-cat";
         p.source = "builtin";
       }},
      {"builtin source kept", [](PetProfile& p) { p.source = "builtin"; },
       [](PetProfile& p) { p.source = "builtin"; }},
      {"Builtin source", [](PetProfile& p) { p.source = "Builtin"; }, [](PetProfile&) {}},
      {"padded builtin source", [](PetProfile& p) { p.source = " builtin"; }, [](PetProfile&) {}},
      {"texts trimmed",
       [](PetProfile& p) {
         p.id = "\tp1\n";
         p.name = " Mochi ";
         p.age = " 3 ";
         p.breed = "\u00a0Shiba\u3000";
       },
       [](PetProfile& p) {
         p.id = "p1";
         p.name = "Mochi";
         p.age = "3";
         p.breed = "Shiba";
       }},
      {"ten photos, second blank",
       [](PetProfile& p) {
         // The blank is removed first, which leaves nine paths, and the limit of eight then cuts
         // off "10".
         p.source_photo_paths = {"1", " ", "3", "4", "5", "6", "7", "8", "9", "10"};
       },
       [](PetProfile& p) { p.source_photo_paths = {"1", "3", "4", "5", "6", "7", "8", "9"}; }},
      {"meal times filtered",
       [](PetProfile& p) {
         // Valid times are kept in their own spelling, so 7:5 is not padded.
         p.meal_times = {"7:5", "25:00", " 12:00 "};
       },
       [](PetProfile& p) {
         p.meal_times = {"7:5", "12:00"};
       }},
      {"meal times all invalid",
       [](PetProfile& p) {
         // When no time survives the filter, the default meal times come back instead of an empty
         // list.
         p.meal_times = {"noon", "25:00"};
       },
       [](PetProfile&) {}},
      {"sleep window empty", [](PetProfile& p) { p.sleep_window = {}; }, [](PetProfile&) {}},
      {"sleep window kept",
       [](PetProfile& p) {
         // The window is not held to two entries, and a repeated time is kept.
         p.sleep_window = {"22:00", "6:30", "22:00"};
       },
       [](PetProfile& p) {
         p.sleep_window = {"22:00", "6:30", "22:00"};
       }},
      {"fractions above and below",
       [](PetProfile& p) {
         // Finite values are clamped to the range from 0 to 1.
         p.play_preference = 1.7;
         p.attention_seeking = -3;
       },
       [](PetProfile& p) {
         p.play_preference = 1.0;
         p.attention_seeking = 0.0;
       }},
      {"fractions not finite",
       [](PetProfile& p) {
         // Values that are not finite are not clamped. Infinity becomes the default 0.45 and not
         // 1.0.
         p.play_preference = std::nan("");
         p.attention_seeking = std::numeric_limits<double>::infinity();
       },
       [](PetProfile&) {}},
      {"fraction in range kept", [](PetProfile& p) { p.attention_seeking = 0.9; },
       [](PetProfile& p) { p.attention_seeking = 0.9; }},
      {"padded dog", [](PetProfile& p) { p.species = " dog "; },
       [](PetProfile& p) { p.species = "dog"; }},
      {"Dog", [](PetProfile& p) { p.species = "Dog"; }, [](PetProfile&) {}},
      {"other species", [](PetProfile& p) { p.species = "other"; }, [](PetProfile&) {}},
      {"blank optionals",
       [](PetProfile& p) {
         // An optional text that is blank after trimming becomes absent, not an empty string.
         p.server_id = "   ";
         p.pet_video_path = "";
       },
       [](PetProfile&) {}},
      {"padded optionals",
       [](PetProfile& p) {
         p.server_id = " s1 ";
         p.pet_video_path = " v.mp4";
       },
       [](PetProfile& p) {
         p.server_id = "s1";
         p.pet_video_path = "v.mp4";
       }},
      {"birthday dropped", [](PetProfile& p) { p.birthday = "2020-01-01"; }, [](PetProfile&) {}},
      {"Lazy", [](PetProfile& p) { p.temperament = "Lazy"; }, [](PetProfile&) {}},
      {"active kept", [](PetProfile& p) { p.temperament = "active"; },
       [](PetProfile& p) { p.temperament = "active"; }},
      {"unknown age group", [](PetProfile& p) { p.age_group = "puppy"; }, [](PetProfile&) {}},
      {"senior kept", [](PetProfile& p) { p.age_group = "senior"; },
       [](PetProfile& p) { p.age_group = "senior"; }},
      {"generated paths trimmed",
       [](PetProfile& p) {
         // The blank is dropped but the second i1 stays, since generated paths are not made
         // unique.
         p.generated_image_paths = {" i1", "", "i1"};
         p.generated_video_paths = {"\t"};
       },
       [](PetProfile& p) {
         p.generated_image_paths = {"i1", "i1"};
       }},
      {"selection checked against the trimmed photos",
       [](PetProfile& p) {
         p.source_photo_paths = {" a ", "b"};
         // The first member must equal the photo paths joined by line breaks. " a " is trimmed
         // before that comparison, so "a\nb" matches; checked against the raw list, the selection
         // would be lost. The fourth member is empty here and comes back as "b", the one entry of
         // the second.
         p.reference_selection = PetReferenceSelection{"a\nb", {"b"}, {}, {}, {}, {}, {}};
       },
       [](PetProfile& p) {
         p.source_photo_paths = {"a", "b"};
         p.reference_selection = PetReferenceSelection{"a\nb", {"b"}, {}, "b", {}, {}, {}};
       }},
      {"stale selection dropped",
       [](PetProfile& p) {
         p.source_photo_paths = {"a"};
         // One photo joins to "a", which is not "a\nb", so the whole selection is dropped even
         // though the path it names still exists.
         p.reference_selection = PetReferenceSelection{"a\nb", {"a"}, {}, {}, {}, {}, {}};
       },
       [](PetProfile& p) { p.source_photo_paths = {"a"}; }},
  };
  return cases;
}

TEST(PetProfileValidate, AppliesEveryFieldRuleAndIsIdempotent) {
  for (const ValidationCase& c : validation_cases()) {
    PetProfile input;
    c.input(input);
    PetProfile expected;
    c.expected(expected);
    const PetProfile once = validate_pet_profile(input);
    EXPECT_EQ(once, expected) << c.name;
    // A second pass must change nothing, so a stored profile can be validated again on every load
    // without drifting.
    EXPECT_EQ(validate_pet_profile(once), once) << c.name;
  }
}

TEST(PetProfileList, ValidationThenRemovalDropsBuiltinAndLegacyPets) {
  const auto profile = [](std::string id, std::string source) {
    PetProfile p;
    p.id = std::move(id);
    p.source = std::move(source);
    return p;
  };
  // The entries mix built-in ids, a built-in source, fixed legacy ids and ordinary user pets.
  // BUILTIN-CAT is an ordinary one, because the comparison is case sensitive.
  std::vector<PetProfile> pets{
      profile("builtin-cat", "user"),
      profile("mine-1", "user"),
      profile("x", "builtin"),
      profile(" default-pet ", "user"),
      profile(" builtin-dog ", "user"), // becomes builtin only once validated
      profile("BUILTIN-CAT", "user"),
      profile("pet-1778671791249", "user"),
      profile("pet-1778690947501", "user"),
      profile("e74a6303-b8cd-4fca-8b92-1a20ee8e25aa", "user"),
      profile("e7f37cbc-e5b7-45c5-b1c3-10a61980866e", "user"),
      profile("mine-2", "user"),
  };
  std::vector<PetProfile> unvalidated = pets;
  remove_builtin_pet_profiles(unvalidated);
  // Left are mine-1, " builtin-dog ", BUILTIN-CAT and mine-2. Removal tolerates the spaces around
  // default-pet but not those around builtin-dog.
  ASSERT_EQ(unvalidated.size(), 4u);
  EXPECT_EQ(unvalidated[1].id, " builtin-dog ");

  std::vector<PetProfile> validated = validate_pet_profiles(pets);
  // Validation keeps every entry, built-in ones too; dropping them is left to the removal that
  // follows.
  ASSERT_EQ(validated.size(), pets.size());
  remove_builtin_pet_profiles(validated);
  // Trimming has turned " builtin-dog " into a built-in id, so one pet fewer is left than without
  // validation.
  ASSERT_EQ(validated.size(), 3u);
  EXPECT_EQ(validated[0].id, "mine-1");
  EXPECT_EQ(validated[1].id, "BUILTIN-CAT");
  EXPECT_EQ(validated[2].id, "mine-2");

  // A default profile has the id default-pet, so it counts as a legacy pet and is removed as well.
  std::vector<PetProfile> all_builtin{PetProfile{}, profile("builtin-dog", "user")};
  remove_builtin_pet_profiles(all_builtin);
  EXPECT_TRUE(all_builtin.empty());
}

// This check neither trims nor folds case, and it does not know builtin-cat, which removal catches
// by another rule.
TEST(PetProfileList, LegacyIdsMatchExactly) {
  EXPECT_TRUE(is_legacy_builtin_pet_id("default-pet"));
  EXPECT_TRUE(is_legacy_builtin_pet_id("e7f37cbc-e5b7-45c5-b1c3-10a61980866e"));
  EXPECT_FALSE(is_legacy_builtin_pet_id(" default-pet"));
  EXPECT_FALSE(is_legacy_builtin_pet_id("Default-pet"));
  EXPECT_FALSE(is_legacy_builtin_pet_id("builtin-cat"));
  EXPECT_FALSE(is_legacy_builtin_pet_id(""));
}

PetProfile read(std::string_view text) {
  return read_pet_profile(parse_json(text));
}

TEST(PetProfileRead, MissingKeysTakeDefaultsAndValuesStayAsWritten) {
  EXPECT_EQ(read("{}"), PetProfile{});
  EXPECT_EQ(read(R"({"serverId": null, "species": null, "petVideoPath": null,
                     "referenceSelection": null})"),
            PetProfile{});
  // Unknown keys are skipped whatever they hold. Key names are case sensitive, so "Temperament" is
  // unknown and the default stays.
  EXPECT_EQ(read(R"({"Temperament": "lazy", "extra": {"a": [1, {"b": null}]}})"), PetProfile{});

  PetProfile expected;
  expected.sex = " Girl ";
  expected.play_preference = 1.0;
  expected.attention_seeking = 7.0;
  // An empty list that is present stays empty. The default times are filled in only when the key
  // is missing, or later by validation.
  expected.meal_times = {};
  expected.sleep_window = {"25:99"};
  // An empty object gives a selection with default members, while null above gives no selection at
  // all.
  expected.reference_selection = PetReferenceSelection{};
  EXPECT_EQ(read(R"({"sex": " Girl ", "playPreference": 1, "attentionSeeking": 7,
                     "mealTimes": [], "sleepWindow": ["25:99"], "referenceSelection": {}})"),
            expected);
}

// Elements are assigned in field order, and a short array leaves the remaining fields at their
// defaults.
TEST(PetProfileRead, ArrayFormIsPositional) {
  PetProfile expected;
  expected.id = "p1";
  EXPECT_EQ(read(R"(["p1"])"), expected);
  expected.server_id = "s1";
  expected.source = "builtin";
  EXPECT_EQ(read(R"(["p1", "s1", "builtin"])"), expected);
}

TEST(PetProfileRead, RefusesWrongTypes) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // Null is accepted for optional fields such as serverId but refused for plain texts and numbers.
  // The last case has a fitting value for each of the twenty fields and then one more, so it is
  // refused for its length alone.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct PetProfile"},
      {R"("p1")", "expected struct PetProfile"},
      {R"({"id": null})", "invalid type: null, expected a string"},
      {R"({"name": null})", "invalid type: null"},
      {R"({"sex": 1})", "invalid type: integer `1`"},
      {R"({"playPreference": "0.5"})", "expected f64"},
      {R"({"attentionSeeking": null})", "expected f64"},
      {R"({"mealTimes": ["08:30", 8]})", "expected a string"},
      {R"({"mealTimes": [null]})", "expected a string"},
      {R"({"sourcePhotoPaths": "a"})", "expected a sequence"},
      {R"({"referenceSelection": "a"})", "expected struct PetReferenceSelection"},
      {R"({"referenceSelection": {"poseReferencePaths": [null]}})",
       "expected struct PetPoseReferencePath"},
      {R"(["p1", null, "user", "", "", "", "", "", null, [], null, [], [], null, "", "", [], [],
           0.5, 0.5, 0])",
       "invalid length 21, expected struct PetProfile with 20 elements"},
  };
  for (const Case& c : cases) {
    const std::string error = read_error<PetProfile>(c.text, read_pet_profile);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(PetProfileRead, RepeatedKeyNamesItWithItsPosition) {
  EXPECT_EQ(read_error<PetProfile>("{\n\"temperament\": \"lazy\", \"temperament\": \"active\"}",
                                   read_pet_profile),
            "duplicate field `temperament` at line 2 column 37");
}

// Fills in values that are easy to lose on the way: a quotation mark that needs escaping, a nested
// selection with a numbered path, an absent last member, and 0.1, which has no exact binary form.
PetProfile full_profile() {
  PetProfile p;
  p.id = "p1";
  p.server_id = "s1";
  p.name = "Mo\"chi";
  p.species = "cat";
  p.source_photo_paths = {"a.jpg", "b.jpg"};
  p.reference_selection = PetReferenceSelection{"a.jpg\nb.jpg", {"a.jpg"}, {"b.jpg"},   "a.jpg",
                                                {{1, "a.jpg"}}, "calm",    std::nullopt};
  p.generated_image_paths = {"i.png"};
  p.generated_video_paths = {"v.mp4"};
  p.pet_video_path = "v.mp4";
  p.play_preference = 0.1;
  p.attention_seeking = 1.0;
  return p;
}

TEST(PetProfileWrite, CompactBytesPinKeyOrderAndNulls) {
  // Absent optionals are written as null and empty lists as [], so all twenty keys are present
  // even for a default profile.
  EXPECT_EQ(write_json(PetProfile{}, write_pet_profile, Style::Compact),
            R"({"id":"default-pet","serverId":null,"source":"user","name":"","age":"",)"
            R"("birthday":"","sex":"unknown","breed":"","species":null,"sourcePhotoPaths":[],)"
            R"("referenceSelection":null,"generatedImagePaths":[],"generatedVideoPaths":[],)"
            R"("petVideoPath":null,"temperament":"balanced","ageGroup":"adult",)"
            R"("mealTimes":["08:30","18:30"],"sleepWindow":["23:30","07:00"],)"
            R"("playPreference":0.5,"attentionSeeking":0.45})");
}

TEST(PetProfileWrite, RoundTripsInBothStyles) {
  for (const PetProfile& p : {PetProfile{}, full_profile()}) {
    for (Style style : {Style::Compact, Style::Pretty}) {
      // The comparison covers the numbers exactly, so the writer has to print enough digits for
      // 0.1 to read back as the same double.
      EXPECT_EQ(read(write_json(p, write_pet_profile, style)), p);
    }
  }
}

} // namespace
} // namespace zorlan::pets
