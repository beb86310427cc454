/*
 * Pins the JSON form of the settings in both directions. Records are written and compared byte for
 * byte with golden files, and the full one is parsed back and compared as a whole. The shorter
 * view for the interface is checked against the file's own key list. Reading forgives absent,
 * unknown and old keys, but a wrong type or a repeated key fails the whole record with a message
 * and a line number.
 */
#include "app/settings_json.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {

// The bytes are compared exactly, so a change in white space or key order needs the golden file
// changed too.
std::string golden(const char* name) {
  return test::read_text(std::filesystem::path(ZORLAN_TEST_DATA) / "golden" / name);
}

// Collects the top-level keys in the order the parser yields them, so comparing two lists checks
// order as well as presence. EXPECT_TRUE is used because ASSERT_TRUE does not compile in a
// function that returns a value.
std::vector<std::string> keys_of(const std::string& json_text) {
  auto parsed = core::json::parse(json_text);
  EXPECT_TRUE(parsed.ok());
  std::vector<std::string> keys;
  for (const auto& member : parsed->as_object()) {
    keys.push_back(member.key);
  }
  return keys;
}

// Every optional part present, nothing at its default: the file's 19-key form.
Settings full_record() {
  Settings s;
  s.active_pet_id = "srv-1";
  s.duration_seconds = 1800;
  s.launch_at_startup = true;
  s.locale = "ja";
  s.main_window_position = WindowPosition{-120, 40};
  s.pet_enabled = false;
  s.pet_position = WindowPosition{2560, 1300};
  s.pet_scale = 0.25;
  pets::PetProfile mochi;
  mochi.id = "mochi";
  // The quotes have to be escaped on writing and restored on reading.
  mochi.name = "Mochi \"the cat\"";
  mochi.age = "3";
  mochi.sex = "girl";
  mochi.species = "cat";
  mochi.source_photo_paths = {"/photos/a.jpg"};
  mochi.temperament = "lazy";
  mochi.age_group = "senior";
  // "7:5" must survive as it stands; reading does not pad it into a tidier time.
  mochi.meal_times = {"7:5"};
  mochi.play_preference = 0.1;
  mochi.attention_seeking = 1.0;
  s.pets = {mochi};
  s.wellness_enabled = false;
  s.wellness_frequency = "more";
  s.onboarding_eligible = true;
  s.superpowers_discovery_eligible = true;
  s.ask_conversation_present = true;
  s.ask_panel_size = AskPanelSize{420.0, 560.5};
  pets::CachedServerPet kuro;
  kuro.server_id = "srv-1";
  kuro.name = "Kuro";
  kuro.species = "dog";
  kuro.age_years = 4;
  kuro.updated_at = "2026-01-02T03:04:05Z";
  kuro.generation_status = "ready";
  kuro.source = "adopted";
  kuro.companion_id = "c-7";
  s.user_pets = {kuro};
  pets::UserPetOverride edits;
  edits.sex = "boy";
  edits.temperament = "active";
  edits.companion_id = "c-7";
  s.user_pet_overrides = {{"srv-1", edits}};
  s.launch_at_startup_migration_version = 1;
  s.locale_initialized = true;
  return s;
}

TEST(SettingsFile, DefaultRecordWritesSeventeenKeysExactly) {
  Settings s;
  s.active_pet_id = "";
  EXPECT_EQ(serialize_settings_file(s), golden("settings-17-keys.json"));
}

TEST(SettingsFile, FullRecordWritesNineteenKeysExactlyAndReadsBack) {
  const Settings s = full_record();
  const std::string bytes = serialize_settings_file(s);
  EXPECT_EQ(bytes, golden("settings-19-keys.json"));
  // No line break follows the closing brace.
  EXPECT_EQ(bytes.back(), '}');

  auto read = parse_settings(bytes);
  ASSERT_TRUE(read.ok()) << read.error().to_string();
  EXPECT_EQ(*read, s);
}

TEST(SettingsFile, InterfaceViewDropsBookkeepingKeysAndEmptyAccountLists) {
  const std::vector<std::string> file_keys = keys_of(serialize_settings_file(full_record()));
  // The two bookkeeping keys come last in the file, so cutting the tail leaves 19 - 2 = 17 keys in
  // file order.
  std::vector<std::string> expected_view(file_keys.begin(), file_keys.end() - 2);
  const std::string view = settings_view_json(full_record());
  EXPECT_EQ(keys_of(view), expected_view);
  std::string compact;
  // Parsing the view and writing it again in compact style keeps the values but no white space, so
  // an extra space in the view makes the strings differ.
  core::json::Writer(compact, core::json::Style::Compact).value(*core::json::parse(view));
  EXPECT_EQ(view, compact) << "the view has no white space between tokens";

  const std::vector<std::string> short_view = keys_of(settings_view_json(Settings{}));
  // Without account pets two more keys go: 17 - 2 = 15.
  EXPECT_EQ(short_view.size(), 15U);
  EXPECT_EQ(short_view.back(), "askPanelSize");
}

TEST(SettingsFile, ReadingFillsDefaultsAndAcceptsOldForms) {
  struct Case {
    const char* name;
    const char* json;
    // Whole records are compared, so a field that this edit does not mention must have kept its
    // default.
    std::function<void(Settings&)> expect; // applied to the default record
  };
  const Case cases[] = {
      {"empty object", "{}", [](Settings&) {}},
      {"missing y", R"({"petPosition": {"x": 10}})",
       [](Settings& s) {
         // An absent y becomes 0; the given x is not thrown away with it.
         s.pet_position = WindowPosition{10, 0};
       }},
      {"geometry alias", R"({"mainWindowGeometry": {"x": 5, "y": 6, "width": 800, "height": 600}})",
       [](Settings& s) {
         // The alias fills the position, and its width and height are skipped.
         s.main_window_position = WindowPosition{5, 6};
       }},
      {"unknown keys skipped", R"({"theme": {"deep": [1, {"x": null}]}, "petEnabled": false})",
       [](Settings& s) { s.pet_enabled = false; }},
      {"integer float", R"({"petScale": 2, "askPanelSize": [300, 400.5]})",
       [](Settings& s) {
         s.pet_scale = 2.0;
         s.ask_panel_size = AskPanelSize{300.0, 400.5};
       }},
      {"nullable fields", R"({"petPosition": null, "petProfile": null, "petVideoPath": null})",
       [](Settings&) {}},
      {"legacy fields", R"({"petVideoPath": "/v.mp4", "petProfile": {"id": "old"}})",
       [](Settings& s) {
         s.pet_video_path = "/v.mp4";
         s.pet_profile = pets::PetProfile{};
         s.pet_profile->id = "old";
       }},
  };
  for (const Case& c : cases) {
    auto read = parse_settings(c.json);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().to_string();
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(*read, expected) << c.name;
  }
}

TEST(SettingsFile, WrongTypesFailTheWholeRecordWithAPosition) {
  struct Case {
    const char* json;
    const char* message_part;
  };
  // Types are strict: u64 takes neither -5 nor 30.5, and 4294967296 is one more than a u32 can
  // hold. null is refused for a string or a list, though the optional fields above accept it.
  // mainWindowGeometry and mainWindowPosition fill one field, so using both is a duplicate
  // although the keys differ.
  const Case cases[] = {
      {R"({"durationSeconds": -5})", "expected u64"},
      {R"({"durationSeconds": 30.5})", "expected u64"},
      {R"({"pets": null})", "expected a sequence"},
      {R"({"petEnabled": 1})", "expected a boolean"},
      {R"({"locale": 5})", "expected a string"},
      {R"({"activePetId": null})", "expected a string"},
      {R"({"launchAtStartupMigrationVersion": 4294967296})", "expected u32"},
      {R"({"askPanelSize": [1, 2, 3]})", "tuple of size 2"},
      {R"({"askPanelSize": {"width": 1}})", "tuple of size 2"},
      {R"({"pets": [{"attentionSeeking": "high"}]})", "expected f64"},
      {R"({"petProfile": {"id": null}})", "expected a string"},
      {"{\"petEnabled\": true,\n \"petEnabled\": false}", "duplicate field `petEnabled`"},
      {R"({"mainWindowGeometry": {}, "mainWindowPosition": {}})",
       "duplicate field `mainWindowPosition`"},
      {R"({"petPosition": {"x": 1, "x": 2}})", "duplicate field `x`"},
  };
  for (const Case& c : cases) {
    auto read = parse_settings(c.json);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_NE(read.error().message.find(c.message_part), std::string::npos)
        << c.json << " gave " << read.error().message;
    EXPECT_GE(read.error().line, 1U) << c.json;
  }
  EXPECT_EQ(parse_settings("{\"petEnabled\": true,\n \"petEnabled\": false}").error().line, 2U);
}

} // namespace
} // namespace zorlan::app
