/*
 * Runs the same JSON through two families of pet readers: those that take a parsed value and those
 * driven through `read_error` with the raw text. Both should accept the same documents, but a
 * parsed value has already dropped repeated keys and source positions, so the two differ in what
 * they refuse and in how they word it. The tests fix those differences, then the agreement on
 * valid input, and last the handling of whole lists. Readers of parsed values return a result that
 * is tested for success before its value or its error is read.
 */
#include "json_helpers.h"
#include "pets/value_form.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::pets {
namespace {

using test::parse_json;
using test::read_error;

TEST(ValueForm, LastRepeatWinsAtEveryDepthWhereTextRefuses) {
  const char* text = R"({"sex": "boy", "sex": "girl",
    "referenceSelection": {"summary": "a", "summary": "b"}})";
  // Parsing has already dropped the first `sex` and the first inner `summary`, so this reader has
  // no duplicate left to object to.
  auto read = read_user_pet_override_value(parse_json(text));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->sex, "girl");
  ASSERT_TRUE(read->reference_selection);
  EXPECT_EQ(read->reference_selection->summary, "b");

  // The text form stops at the second `sex` key. Its closing quote is character 20, so column 21
  // is the colon after it, counting from 1.
  EXPECT_EQ(read_error<UserPetOverride>(text, read_user_pet_override),
            "duplicate field `sex` at line 1 column 21");
}

TEST(ValueForm, ReportsTheFirstWrongValueByKeyBytes) {
  struct Case {
    const char* name;
    const char* text;
    std::function<std::string(const core::json::Value&)> value_error;
    std::function<std::string(std::string_view)> text_error;
    const char* value_part;
    const char* text_part;
  };
  // Success becomes an empty string. The search for `value_part` then fails, so a reader that
  // wrongly accepts the input fails its row instead of slipping through.
  const auto profile_value = [](const core::json::Value& v) {
    auto r = read_pet_profile_value(v);
    return r ? std::string() : r.error();
  };
  const auto profile_text = [](std::string_view t) {
    return read_error<PetProfile>(t, read_pet_profile);
  };
  const auto pet_value = [](const core::json::Value& v) {
    auto r = read_cached_server_pet_value(v);
    return r ? std::string() : r.error();
  };
  const auto pet_text = [](std::string_view t) {
    return read_error<CachedServerPet>(t, read_cached_server_pet);
  };
  const auto override_value = [](const core::json::Value& v) {
    auto r = read_user_pet_override_value(v);
    return r ? std::string() : r.error();
  };
  const auto override_text = [](std::string_view t) {
    return read_error<UserPetOverride>(t, read_user_pet_override);
  };
  // Each row holds two wrong values whose written order is the reverse of their key order. For
  // `temperament` then `breed`, the text form meets `1` first, while the value form visits `breed`
  // first and reports `2`. A row with keys already in byte order would prove nothing.
  const Case cases[] = {
      {"profile", R"({"temperament": 1, "breed": 2})", profile_value, profile_text, "`2`", "`1`"},
      // A key sorts before every longer key it begins.
      {"profile, prefix first", R"({"ageGroup": 2, "age": 1})", profile_value, profile_text,
       "integer `1`", "integer `2`"},
      {"server pet", R"({"updatedAt": 1, "ageYears": "3"})", pet_value, pet_text, "string \"3\"",
       "integer `1`"},
      {"override", R"({"sleepWindow": [1], "mealTimes": [2]})", override_value, override_text,
       "`2`", "`1`"},
  };
  for (const Case& c : cases) {
    const std::string by_value = c.value_error(parse_json(c.text));
    const std::string by_text = c.text_error(c.text);
    EXPECT_NE(by_value.find(c.value_part), std::string::npos) << c.name << ": " << by_value;
    EXPECT_NE(by_text.find(c.text_part), std::string::npos) << c.name << ": " << by_text;
    // Only the text form knows where the value stood.
    EXPECT_EQ(by_value.find(" at line "), std::string::npos) << c.name;
    EXPECT_NE(by_text.find(" at line 1 column "), std::string::npos) << c.name;
  }
}

TEST(ValueForm, AcceptsWhatTheTextFormAccepts) {
  const char* text = R"({"serverId": "p1", "ageYears": 3, "unknown": {"x": [1, {"y": 2}]},
                         "referenceImageUrls": ["a", " b "]})";
  auto by_value = read_cached_server_pet_value(parse_json(text));
  ASSERT_TRUE(by_value.ok()) << by_value.error();
  EXPECT_EQ(*by_value, read_cached_server_pet(parse_json(text)));

  // A record may also be an array, with its fields taken by position: the first element is the id,
  // and a null in the second is accepted.
  auto array = read_pet_profile_value(parse_json(R"(["p", null, "user"])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->id, "p");
}

TEST(ValueForm, OneBadServerPetRefusesTheWholeList) {
  auto refused = read_cached_server_pets_value(
      parse_json(R"([{"serverId": "a"}, {"serverId": "b", "updatedAt": 5}, {"serverId": "c"}])"));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("integer `5`"), std::string::npos) << refused.error();

  EXPECT_FALSE(read_cached_server_pets_value(parse_json(R"([{"serverId": "a"}, null])")).ok());
  EXPECT_FALSE(read_cached_server_pets_value(parse_json(R"({"serverId": "a"})")).ok());

  // Objects and positional arrays may be mixed in one list. In the array form of a server pet the
  // second element is the name.
  auto read = read_cached_server_pets_value(parse_json(R"([{"serverId": "a"}, ["b", "Mochi"]])"));
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 2U);
  EXPECT_EQ((*read)[1].name, "Mochi");
}

} // namespace
} // namespace zorlan::pets
