/*
 * Checks reading, writing and validating a cached server pet. Reading enforces JSON types and
 * lengths but keeps odd values, and writing puts out every key without cleaning anything up.
 * Validation is the separate step that trims texts, maps aliases, resets unsupported values and
 * rejects a pet without an id. The tests build on a minimal pet holding only an id and on a full
 * one with every field set.
 */
#include "json_helpers.h"
#include "pets/server_pet.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::pets {
namespace {

using core::json::Style;
using test::parse_json;
using test::read_error;
using test::write_json;

CachedServerPet read(std::string_view text) {
  return read_cached_server_pet(parse_json(text));
}

// Everything but the id keeps its default, including source "user". Validation leaves this pet
// unchanged when the id is neither blank nor padded, which makes it the baseline for the expected
// results below.
CachedServerPet pet_with_id(std::string id) {
  CachedServerPet p;
  p.server_id = std::move(id);
  return p;
}

TEST(ServerPetRead, MissingKeysTakeDefaults) {
  const CachedServerPet empty = read("{}");
  EXPECT_EQ(empty, CachedServerPet{});
  EXPECT_EQ(empty.source, "user");
  EXPECT_EQ(read(R"({"serverId": "p1"})"), pet_with_id("p1"));
  // Keys match exactly: other spellings are unknown keys.
  EXPECT_EQ(read(R"({"ServerId": "p1", "server_id": "p1", "id": {"x": [1]}})"), CachedServerPet{});
  // For optional fields an explicit null reads the same as a missing key.
  EXPECT_EQ(read(R"({"species": null, "ageYears": null, "sex": null})"), CachedServerPet{});
}

TEST(ServerPetRead, KeepsValuesAsWritten) {
  CachedServerPet expected = pet_with_id(" p1 ");
  expected.age_years = -1;
  expected.species = "Cat";
  expected.reference_image_urls = {};
  expected.source = "";
  EXPECT_EQ(read(R"({"serverId": " p1 ", "ageYears": -1, "species": "Cat",
                     "referenceImageUrls": [], "source": ""})"),
            expected);
  EXPECT_EQ(read(R"({"ageYears": 3})").age_years, 3);
  // The smallest 32-bit value is spelled as a subtraction because 2147483648 itself doesn't fit an
  // int literal.
  EXPECT_EQ(read(R"({"ageYears": -2147483648})").age_years, -2147483647 - 1);
}

TEST(ServerPetRead, ArrayFormIsPositional) {
  CachedServerPet expected = pet_with_id("p1");
  expected.name = "Mochi";
  EXPECT_EQ(read(R"(["p1", "Mochi"])"), expected);
}

TEST(ServerPetRead, RefusesWrongTypes) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // In "[[]]" the outer array is the positional form of a pet, so the inner one lands on serverId
  // and is refused as a sequence. Ages must be JSON integers within 32 bits: 3.0 fails despite
  // being whole, and the two large numbers lie one step outside the range. The sixteen-element
  // array holds fifteen well-typed values before the extra 0, so only the length is wrong.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct CachedServerPet"},
      {"[[]]", "invalid type: sequence, expected a string"},
      {R"({"source": null})", "invalid type: null, expected a string"},
      {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"updatedAt": 1700000000})", "expected a string"},
      {R"({"ageYears": 3.5})", "invalid type: floating point `3.5`, expected i32"},
      {R"({"ageYears": 3.0})", "floating point `3.0`"},
      {R"({"ageYears": "3"})", "string \"3\""},
      {R"({"ageYears": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"ageYears": -2147483649})", "expected i32"},
      {R"({"referenceImageUrls": ["a", null]})", "expected a string"},
      {R"({"referenceImageUrls": null})", "expected a sequence"},
      {R"({"companionId": 7})", "expected a string"},
      {R"(["p1", "", null, null, null, null, "", null, "user", null, null, null, null, null,
           [], 0])",
       "invalid length 16, expected struct CachedServerPet with 15 elements"},
  };
  for (const Case& c : cases) {
    const std::string error = read_error<CachedServerPet>(c.text, read_cached_server_pet);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " gave: " << error;
  }
}

// The reported column is the colon after the second key: that key with its quotes fills columns 19
// to 28, so the colon is at 29.
TEST(ServerPetRead, RepeatedKeyNamesItWithItsPosition) {
  EXPECT_EQ(
      read_error<CachedServerPet>(R"({"serverId": "a", "serverId": "b"})", read_cached_server_pet),
      "duplicate field `serverId` at line 1 column 29");
}

// Each field holds a non-default value that validation leaves alone, so a field lost in a round
// trip shows up as a difference. A field added to the type needs a value here too, or losing it
// would go unnoticed.
CachedServerPet full_pet() {
  CachedServerPet p = pet_with_id("p1");
  p.name = "Mochi";
  p.species = "dog";
  p.breed = "Shiba";
  p.age_years = 4;
  p.sex = "girl";
  p.updated_at = "2024-05-01T10:00:00Z";
  p.generation_status = "ready";
  p.source = "adopted";
  p.companion_id = "c1";
  p.resident_id = "r1";
  p.move_in_date = "2024-01-01";
  p.display_image_url = "https://example.invalid/d.png";
  p.home_den_image_url = "https://example.invalid/h.png";
  p.reference_image_urls = {"https://example.invalid/r.png"};
  return p;
}

// Keys must come in exactly this order. Name and updatedAt are plain strings and are written as ""
// when unset, while unset optionals become null.
TEST(ServerPetWrite, CompactBytesWriteEveryKeyWithNulls) {
  EXPECT_EQ(write_json(pet_with_id("p1"), write_cached_server_pet, Style::Compact),
            R"({"serverId":"p1","name":"","species":null,"breed":null,"ageYears":null,)"
            R"("sex":null,"updatedAt":"","generationStatus":null,"source":"user",)"
            R"("companionId":null,"residentId":null,"moveInDate":null,"displayImageUrl":null,)"
            R"("homeDenImageUrl":null,"referenceImageUrls":[]})");
  CachedServerPet aged = pet_with_id("p2");
  aged.age_years = -3;
  // The trailing comma in the search text makes sure the number ends there and is written without
  // quotes. The writer passes -3 through, although validation would drop it.
  EXPECT_NE(write_json(aged, write_cached_server_pet, Style::Compact).find(R"("ageYears":-3,)"),
            std::string::npos);
}

TEST(ServerPetWrite, RoundTripsInBothStyles) {
  for (const CachedServerPet& p : {pet_with_id("p1"), full_pet()}) {
    for (Style style : {Style::Compact, Style::Pretty}) {
      EXPECT_EQ(read(write_json(p, write_cached_server_pet, style)), p);
    }
  }
}

// Both functions edit their own fresh pet "p1". An expected function that does nothing therefore
// means the input value was unchanged, normalized back or replaced by its default.
struct ValidationCase {
  const char* name;
  std::function<void(CachedServerPet&)> input;    // applied to pet "p1"
  std::function<void(CachedServerPet&)> expected; // applied to pet "p1"
};

TEST(ServerPetValidate, AppliesEveryRuleAndIsIdempotent) {
  using P = CachedServerPet;
  // Matching is case-sensitive after trimming: " female " becomes "girl", but "Girl" and "Cat"
  // become null. Ages 0 and 50 stay, while -1 and 51 become null. An unsupported source falls back
  // to "user" instead, since that field is not optional.
  const ValidationCase cases[] = {
      {"minimal pet unchanged", [](P&) {}, [](P&) {}},
      {"full pet unchanged", [](P& p) { p = full_pet(); }, [](P& p) { p = full_pet(); }},
      {"texts trimmed",
       [](P& p) {
         p.server_id = " p1\t";
         p.name = " Mochi ";
         p.updated_at = " 2024 ";
       },
       [](P& p) {
         p.name = "Mochi";
         p.updated_at = "2024";
       }},
      {"padded female", [](P& p) { p.sex = " female "; }, [](P& p) { p.sex = "girl"; }},
      {"male", [](P& p) { p.sex = "male"; }, [](P& p) { p.sex = "boy"; }},
      {"padded boy", [](P& p) { p.sex = "boy "; }, [](P& p) { p.sex = "boy"; }},
      {"unknown sex", [](P& p) { p.sex = "unknown"; }, [](P&) {}},
      {"Girl", [](P& p) { p.sex = "Girl"; }, [](P&) {}},
      {"padded other", [](P& p) { p.species = " other "; }, [](P& p) { p.species = "other"; }},
      {"Cat", [](P& p) { p.species = "Cat"; }, [](P&) {}},
      {"age 0", [](P& p) { p.age_years = 0; }, [](P& p) { p.age_years = 0; }},
      {"age 50", [](P& p) { p.age_years = 50; }, [](P& p) { p.age_years = 50; }},
      {"age 51", [](P& p) { p.age_years = 51; }, [](P&) {}},
      {"age -1", [](P& p) { p.age_years = -1; }, [](P&) {}},
      {"padded ready", [](P& p) { p.generation_status = " ready "; },
       [](P& p) { p.generation_status = "ready"; }},
      {"failed status", [](P& p) { p.generation_status = "failed"; }, [](P&) {}},
      {"padded adopted", [](P& p) { p.source = " adopted "; }, [](P& p) { p.source = "adopted"; }},
      {"Adopted", [](P& p) { p.source = "Adopted"; }, [](P&) {}},
      {"empty source", [](P& p) { p.source = ""; }, [](P&) {}},
      {"builtin source", [](P& p) { p.source = "builtin"; }, [](P&) {}},
      {"optional texts trimmed or dropped",
       [](P& p) {
         p.breed = " Shiba ";
         // Blank optional texts become null, including the ideographic space, so the expected pet
         // doesn't mention these fields.
         p.companion_id = " ";
         p.resident_id = " r1";
         p.move_in_date = "";
         p.display_image_url = "\u3000";
         p.home_den_image_url = " h ";
       },
       [](P& p) {
         p.breed = "Shiba";
         p.resident_id = "r1";
         p.home_den_image_url = "h";
       }},
      {"reference urls",
       [](P& p) {
         // Blank entries go and the others are trimmed, but order and the repeated "a" are kept.
         p.reference_image_urls = {"a", "", " b ", "a"};
       },
       [](P& p) {
         p.reference_image_urls = {"a", "b", "a"};
       }},
  };
  for (const ValidationCase& c : cases) {
    CachedServerPet input = pet_with_id("p1");
    c.input(input);
    CachedServerPet expected = pet_with_id("p1");
    c.expected(expected);
    const auto once = validate_cached_server_pet(input);
    ASSERT_TRUE(once.has_value()) << c.name;
    EXPECT_EQ(*once, expected) << c.name;
    // A second pass must give the same pet, so a result that still needed cleaning fails here.
    EXPECT_EQ(validate_cached_server_pet(*once), once) << c.name;
  }
}

// Starting from a full pet leaves the blank id as the only reason for rejection. Tabs, line feeds
// and the no-break space count as blank too.
TEST(ServerPetValidate, BlankServerIdRejectsThePet) {
  for (const char* id : {"", "   ", "\t\n", "\u00a0"}) {
    CachedServerPet p = full_pet();
    p.server_id = id;
    EXPECT_EQ(validate_cached_server_pet(p), std::nullopt) << '"' << id << '"';
  }
  // The list form drops rejected pets and keeps the rest in order with their cleaned values, so "
  // b" comes out as "b". The size must be asserted before the elements are indexed.
  const std::vector<CachedServerPet> kept =
      validate_cached_server_pets({pet_with_id("a"), pet_with_id(" "), pet_with_id(" b")});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].server_id, "a");
  EXPECT_EQ(kept[1].server_id, "b");
}

} // namespace
} // namespace zorlan::pets
