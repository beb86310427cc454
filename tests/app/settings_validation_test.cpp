/*
 * Checks the rules that turn a settings record into a valid one. A table of cases runs through one
 * parameterised test: a case edits a starting record, validate_settings returns a corrected copy,
 * and the case inspects it. The copy is then validated again and must stay the same, so a rule
 * whose output another rule would alter fails even when the case's own check passes.
 */
#include "app/settings_validation.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::app {
namespace {

// The source is "user" unless a case says otherwise, because "builtin" as a source is enough to
// get a pet removed.
pets::PetProfile pet(std::string id, std::string source = "user") {
  pets::PetProfile p;
  p.id = std::move(id);
  p.source = std::move(source);
  return p;
}

pets::CachedServerPet server_pet(std::string server_id) {
  pets::CachedServerPet p;
  p.server_id = std::move(server_id);
  return p;
}

std::vector<std::string> ids(const Settings& s) {
  std::vector<std::string> out;
  for (const auto& p : s.pets) {
    out.push_back(p.id);
  }
  return out;
}

// One row of the table. The name becomes part of the test's name, so names must still differ after
// other characters are replaced by underscores.
struct Case {
  const char* name;
  std::function<void(Settings&)> given;
  std::function<void(const Settings&)> check;
};

class ValidateSettings : public testing::TestWithParam<Case> {};

TEST_P(ValidateSettings, Normalises) {
  Settings s;
  // Cleared so that a case starts without an active pet unless it sets one.
  s.active_pet_id = "";
  GetParam().given(s);
  const Settings validated = validate_settings(s);
  GetParam().check(validated);
  EXPECT_EQ(validate_settings(validated), validated) << "validation is idempotent";
}

// Values that are not finite become the default 1.0 and are not clamped: minus infinity does not
// end at the lower bound 0.25.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Locales are trimmed, lower-cased and cut to the language: " KO_kr " gives "ko", "es" stays and
// "fr" becomes "en". Frequencies must match exactly, so "Less" turns into "balanced". A duration
// of 45 is not allowed and becomes 30, and a finite scale is held between 0.25 and 1.8.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateSettings,
    testing::Values(
        Case{"locale normalised", [](Settings& s) { s.locale = " KO_kr "; },
             [](const Settings& s) { EXPECT_EQ(s.locale, "ko"); }},
        Case{"unsupported locale", [](Settings& s) { s.locale = "fr"; },
             [](const Settings& s) { EXPECT_EQ(s.locale, "en"); }},
        Case{"unreleased locale kept", [](Settings& s) { s.locale = "es"; },
             [](const Settings& s) { EXPECT_EQ(s.locale, "es"); }},
        Case{"frequency exact", [](Settings& s) { s.wellness_frequency = "Less"; },
             [](const Settings& s) { EXPECT_EQ(s.wellness_frequency, "balanced"); }},
        Case{"frequency kept", [](Settings& s) { s.wellness_frequency = "more"; },
             [](const Settings& s) { EXPECT_EQ(s.wellness_frequency, "more"); }},
        Case{"duration not allowed", [](Settings& s) { s.duration_seconds = 45; },
             [](const Settings& s) { EXPECT_EQ(s.duration_seconds, 30U); }},
        Case{"duration allowed", [](Settings& s) { s.duration_seconds = 1800; },
             [](const Settings& s) { EXPECT_EQ(s.duration_seconds, 1800U); }},
        Case{"scale above", [](Settings& s) { s.pet_scale = 2.5; },
             [](const Settings& s) { EXPECT_EQ(s.pet_scale, 1.8); }},
        Case{"scale below", [](Settings& s) { s.pet_scale = 0.1; },
             [](const Settings& s) { EXPECT_EQ(s.pet_scale, 0.25); }},
        Case{"scale NaN", [](Settings& s) { s.pet_scale = kNaN; },
             [](const Settings& s) { EXPECT_EQ(s.pet_scale, 1.0); }},
        Case{"scale infinite", [](Settings& s) { s.pet_scale = -kInf; },
             [](const Settings& s) { EXPECT_EQ(s.pet_scale, 1.0); }},
        Case{"empty and repeated ids",
             [](Settings& s) {
               s.pets = {pet(""), pet(" "), pet("a"), pet("a")};
             },
             [](const Settings& s) {
               // Suffixes are positions counted from 1. The blank ids become pet-1 and pet-2, the
               // first "a" keeps its id, and the second, at position 4, becomes a-4.
               EXPECT_EQ(ids(s), (std::vector<std::string>{"pet-1", "pet-2", "a", "a-4"}));
             }},
        Case{"three equal ids",
             [](Settings& s) {
               s.pets = {pet("x"), pet("x"), pet("x")};
             },
             [](const Settings& s) {
               EXPECT_EQ(ids(s), (std::vector<std::string>{"x", "x-2", "x-3"}));
             }},
        Case{"suffix that collides is suffixed again",
             [](Settings& s) {
               s.pets = {pet("a-3"), pet("a"), pet("a")};
             },
             [](const Settings& s) {
               // The second "a" is at position 3, but a-3 is taken by the first pet, so the suffix
               // is added once more.
               EXPECT_EQ(ids(s), (std::vector<std::string>{"a-3", "a", "a-3-3"}));
             }},
        Case{"suffix clear of earlier ids",
             [](Settings& s) {
               s.pets = {pet("x-2"), pet("x"), pet("x")};
             },
             [](const Settings& s) {
               // The suffix is the position, 3, and not a count of repeats, which would give the
               // x-2 already in use.
               EXPECT_EQ(ids(s), (std::vector<std::string>{"x-2", "x", "x-3"}));
             }},
        Case{"legacy pet removed, active falls back",
             [](Settings& s) {
               s.pets = {pet("default-pet"), pet("abc")};
               s.active_pet_id = "default-pet";
             },
             [](const Settings& s) {
               EXPECT_EQ(ids(s), (std::vector<std::string>{"abc"}));
               // The active id named the removed pet, so the first pet left takes over.
               EXPECT_EQ(s.active_pet_id, "abc");
               EXPECT_FALSE(s.onboarding_eligible);
             }},
        Case{"only legacy pets: onboarding again",
             [](Settings& s) {
               // Three ways to be a legacy pet: a listed id, a listed id with spaces round it, and
               // the source "builtin". With no pet left, the active id is emptied and onboarding
               // is offered again.
               s.pets = {pet("builtin-cat"), pet(" pet-1778671791249 "), pet("z", "builtin")};
               s.active_pet_id = "builtin-cat";
             },
             [](const Settings& s) {
               EXPECT_TRUE(s.pets.empty());
               EXPECT_EQ(s.active_pet_id, "");
               EXPECT_TRUE(s.onboarding_eligible);
             }},
        Case{"legacy pets but an account pet remains",
             [](Settings& s) {
               s.pets = {pet("default-pet")};
               s.user_pets = {server_pet("s1")};
             },
             [](const Settings& s) {
               EXPECT_FALSE(s.onboarding_eligible);
               // An account pet counts as a pet: it keeps onboarding off and becomes active when
               // no local one remains.
               EXPECT_EQ(s.active_pet_id, "s1");
             }},
        Case{"no pets ever: onboarding unchanged", [](Settings&) {},
             [](const Settings& s) { EXPECT_FALSE(s.onboarding_eligible); }},
        Case{"active id compared exactly",
             [](Settings& s) {
               s.pets = {pet("first"), pet("abc")};
               // The active id is not trimmed, so the leading space makes it match nothing and the
               // first pet is chosen.
               s.active_pet_id = " abc";
             },
             [](const Settings& s) { EXPECT_EQ(s.active_pet_id, "first"); }},
        Case{"active id names a server pet",
             [](Settings& s) {
               s.pets = {pet("local")};
               s.user_pets = {server_pet("srv")};
               // Account pets are searched too, so a local pet does not displace this choice.
               s.active_pet_id = "srv";
             },
             [](const Settings& s) { EXPECT_EQ(s.active_pet_id, "srv"); }},
        Case{"blank server pets dropped",
             [](Settings& s) {
               s.user_pets = {server_pet("a"), server_pet("   "), server_pet("b")};
             },
             [](const Settings& s) {
               ASSERT_EQ(s.user_pets.size(), 2U);
               EXPECT_EQ(s.user_pets[1].server_id, "b");
               EXPECT_EQ(s.active_pet_id, "a");
             }},
        Case{"override keys trimmed, blank dropped, unknown pets kept",
             [](Settings& s) {
               // " p1 " is stored as "p1", the tab is blank once trimmed and goes, and "nobody"
               // stays though no pet has that id.
               s.user_pet_overrides = {{" p1 ", {}}, {"\t", {}}, {"nobody", {}}};
             },
             [](const Settings& s) {
               EXPECT_EQ(s.user_pet_overrides.size(), 2U);
               EXPECT_TRUE(s.user_pet_overrides.contains("p1"));
               EXPECT_TRUE(s.user_pet_overrides.contains("nobody"));
             }},
        Case{"legacy fields cleared, the rest copied",
             [](Settings& s) {
               s.pet_profile = pet("old");
               s.pet_video_path = "/v.mp4";
               // Extreme on purpose: panel size, position and migration version pass through
               // without a range check.
               s.ask_panel_size = AskPanelSize{-5, 1e9};
               s.pet_position = WindowPosition{-99999, 5};
               s.launch_at_startup_migration_version = 7;
             },
             [](const Settings& s) {
               EXPECT_FALSE(s.pet_profile.has_value());
               EXPECT_FALSE(s.pet_video_path.has_value());
               EXPECT_EQ(s.ask_panel_size, (AskPanelSize{-5, 1e9}));
               EXPECT_EQ(s.pet_position, (WindowPosition{-99999, 5}));
               EXPECT_EQ(s.launch_at_startup_migration_version, 7U);
             }}),
    [](const testing::TestParamInfo<Case>& param) {
      // GoogleTest takes letters, digits and underscores in these names, so "scale NaN" becomes
      // "scale_NaN".
      std::string name = param.param.name;
      for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
          c = '_';
        }
      }
      return name;
    });

} // namespace
} // namespace zorlan::app
