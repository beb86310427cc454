/*
 * Sends the assistant tutorial's commands and the cached skill asset lookup through the
 * dispatcher, each as JSON text from a named window, and checks the replies. A start reply carries
 * the run id that later actions must quote, and the run it creates stays in the fixture, where it
 * blocks a second start and answers snapshot requests. The asset tests instead write to the
 * settings and the account cache in the app state and then read the merged lists back. Several
 * tests break two rules at once, so that the error returned shows which check comes first.
 */
#include "pet_assets/cached_skill_assets.h"
#include "skills/cached_skill_assets_command.h"
#include "tutorial_start_fixture.h"
#include "windows/state_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using tutorial::Step;

class TutorialCommandsTest : public TutorialStartFixture, public ::testing::Test {
protected:
  TutorialCommandsTest() {
    EXPECT_TRUE(skills::bind_cached_skill_assets_command(dispatcher_).ok());
  }

  // The fixture's target as the page writes it, with `extra` spliced in before the last brace.
  std::string target_json(const std::string& extra = "") {
    // `extra` has to bring its own leading comma, as in `,"mood":"happy"`; left empty, the object
    // keeps its ten keys. Values are pasted in without JSON escaping, so the fixture's target must
    // not hold quotes or backslashes.
    const tutorial::Target t = target();
    std::string json = fmt::format(
        R"({{"accountId":"{}","petId":"{}","petName":"{}","petPronoun":"she","sittingImage":"{}",)"
        R"("frontImage":"{}","lowerLeftImage":"{}","sittingVideo":"{}","frontVideo":"{}",)"
        R"("lowerLeftVideo":"{}"{}}})",
        t.account_id, t.pet_id, t.pet_name, t.sitting_image, t.front_image, t.lower_left_image,
        t.sitting_video, t.front_video, t.lower_left_video, extra);
    return json;
  }

  app::commands::Reply start_with(const std::string& target) {
    // The target is pasted in as raw text, which lets a test send a bare 7 or an array in place of
    // an object.
    return call("main", "start_assistant_tutorial", R"({"target":)" + target + "}");
  }

  app::commands::Reply act(const std::string& window, const std::string& run_id,
                           const std::string& step, const std::string& action) {
    return call(window, "assistant_tutorial_action",
                fmt::format(R"({{"runId":"{}","step":"{}","action":"{}"}})", run_id, step, action));
  }
};

TEST_F(TutorialCommandsTest, TheTargetIsReadStrictlyBeforeAnyCheck) {
  const tutorial::Target t = target();
  struct Case {
    const char* name;
    std::string target;
    std::string error_part; // empty: accepted
  };
  std::string without_pronoun = target_json();
  // 19 is the length of the whole `"petPronoun":"she",` member with its trailing comma, so what
  // remains is still valid JSON and only the key is missing.
  without_pronoun.replace(without_pronoun.find(R"("petPronoun":"she",)"), 19, "");
  // An array is read by position, in the order of the object's keys. The nine-value one lacks the
  // lower-left video; the ten-value one is accepted and uses "they", so the pronoun in the
  // snapshot must have come from the array.
  const Case cases[] = {
      {"an eleventh key", target_json(R"(,"mood":"happy")"), "unknown field `mood`"},
      {"a missing key", without_pronoun, "missing field `petPronoun`"},
      {"a repeated key", target_json(R"(,"petName":"Again")"), "duplicate field `petName`"},
      {"an unknown pronoun",
       [&] {
         std::string j = target_json();
         j.replace(j.find(R"("she")"), 5, R"("it")");
         return j;
       }(),
       "unknown variant `it`"},
      {"a number", "7", "invalid type"},
      {"nine values",
       fmt::format(R"(["{}","mochi","Mochi","she","{}","{}","{}","{}","{}"])", t.account_id,
                   t.sitting_image, t.front_image, t.lower_left_image, t.sitting_video,
                   t.front_video),
       "invalid length 9"},
      {"ten values",
       fmt::format(R"(["{}","mochi","Mochi","they","{}","{}","{}","{}","{}","{}"])", t.account_id,
                   t.sitting_image, t.front_image, t.lower_left_image, t.sitting_video,
                   t.front_video, t.lower_left_video),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = start_with(c.target);
    if (c.error_part.empty()) {
      ASSERT_TRUE(reply.ok) << reply.json;
      auto snapshot = core::json::parse(reply.json);
      EXPECT_EQ(snapshot->find("target")->find("petPronoun")->as_string(), "they");
      EXPECT_EQ(snapshot->find("step")->as_string(), "preparing");
      // An accepted target leaves a run behind, and an existing run gets the next start refused,
      // so it is interrupted here.
      machine_.interrupt();
    } else {
      ASSERT_FALSE(reply.ok);
      EXPECT_NE(reply.json.find("invalid args `target` for command `start_assistant_tutorial`"),
                std::string::npos)
          << reply.json;
      EXPECT_NE(reply.json.find(c.error_part), std::string::npos) << reply.json;
      // `built` is not cleared between cases, so this covers all the targets refused so far.
      EXPECT_TRUE(built.empty());
    }
  }
}

TEST_F(TutorialCommandsTest, AStartFromAnotherWindowIsRefusedEvenWhileARunExists) {
  // With a run stored, both reasons to refuse apply to the other window. It gets the window text,
  // and only the main window learns that a run is active.
  store_run(Step::Summon);
  const auto reply =
      call("assistant-tutorial", "start_assistant_tutorial", R"({"target":)" + target_json() + "}");
  EXPECT_EQ(reply, app::commands::reject(tutorial::kStartsFromMainOnly));
  EXPECT_EQ(start_with(target_json()), app::commands::reject(tutorial::kAlreadyActive));
}

TEST_F(TutorialCommandsTest, EachWindowSendsOnlyItsOwnActions) {
  const auto started = start_with(target_json());
  ASSERT_TRUE(started.ok) << started.json;
  const std::string run_id = core::json::parse(started.json)->find("runId")->as_string();
  const auto refused = app::commands::reject(tutorial::kActionUnavailable);
  // These five quote the right run id and the current step, so only the pairing of window and
  // action can be the reason for the refusal.
  EXPECT_EQ(act("reminder", run_id, "preparing", "skip"), refused);
  EXPECT_EQ(act("main", run_id, "preparing", "ready"), refused);
  EXPECT_EQ(act("ask", run_id, "preparing", "skip"), refused);
  EXPECT_EQ(act("assistant-tutorial", run_id, "preparing", "timer"), refused);
  EXPECT_EQ(act("reminder", run_id, "preparing", "reminder-exited"), refused);
  EXPECT_EQ(step(), Step::Preparing);

  // A stale step is ignored, the right one moves the run.
  EXPECT_EQ(act("assistant-tutorial", run_id, "summon", "ready").json, "false");
  EXPECT_EQ(act("assistant-tutorial", run_id, "preparing", "ready").json, "true");
  EXPECT_EQ(step(), Step::Summon);
  EXPECT_EQ(act("main", run_id, "summon", "skip").json, "true");
  // A skip ends the whole run rather than moving it to the next step, so no step is left.
  EXPECT_EQ(step(), std::nullopt);

  // The run is already gone, yet the reply complains about the word "jump": the action is parsed
  // before any run is looked up.
  const auto unreadable = act("assistant-tutorial", run_id, "preparing", "jump");
  ASSERT_FALSE(unreadable.ok);
  EXPECT_NE(unreadable.json.find("invalid args `action`"), std::string::npos) << unreadable.json;
}

TEST_F(TutorialCommandsTest, TheSnapshotIsReadByTheTutorialWindowsOnly) {
  EXPECT_EQ(call("ask", "get_assistant_tutorial", "{}"),
            app::commands::reject("Tutorial snapshot unavailable"));
  // A window that may read gets JSON null when there is no run, while "ask" is rejected outright.
  EXPECT_EQ(call("main", "get_assistant_tutorial", "{}").json, "null");
  const auto started = start_with(target_json());
  ASSERT_TRUE(started.ok);
  for (const char* window : {"main", "reminder", "assistant-tutorial"}) {
    // Nothing moves the run between the start and these reads, so the text must match the start
    // reply exactly.
    EXPECT_EQ(call(window, "get_assistant_tutorial", "{}").json, started.json) << window;
  }
}

TEST_F(TutorialCommandsTest, CachedSkillAssetsRefuseABadIdBeforeReadingAnything) {
  for (const char* id : {"a/b", "pet.1", "my pet", ""}) {
    SCOPED_TRACE(id);
    poison(app().state().user_pet_cache); // would answer if it were read
    // The poisoned cache would answer with its own text, as the last test shows. Getting the id
    // error proves that the id is checked first, for the empty id too.
    EXPECT_EQ(call("pet", "get_pet_cached_skill_assets", fmt::format(R"({{"petId":"{}"}})", id)),
              app::commands::reject(fmt::format("Invalid pet id: {}", id)));
  }
}

TEST_F(TutorialCommandsTest, CachedSkillAssetsMergeTheAccountOverrideAndTheProfile) {
  {
    // The inner block releases the settings lock before the command runs, since the command has to
    // read the same settings.
    auto settings = app().state().settings.lock();
    pets::PetProfile& mochi = (*settings)->pets.at(0);
    // Stored out of order on purpose of the check: the reply lists 01 before 05.
    mochi.generated_image_paths = {"/d/05-sit-front.png", "/d/01-front.png"};
    mochi.generated_video_paths = {"/d/01-front.mov"};
  }
  // Signed out: the settings alone.
  EXPECT_EQ(call("main", "get_pet_cached_skill_assets", R"({"petId":"mochi"})").json,
            R"({"petId":"mochi","generatedImagePaths":["/d/01-front.png","/d/05-sit-front.png"],)"
            R"("generatedVideoPaths":["/d/01-front.mov"]})");

  pets::UserPetCacheRuntime runtime;
  runtime.account_uid = "account-1";
  pets::UserPetOverride mochi;
  // One path repeats an entry of the settings and one is new. No videos are set, so the settings'
  // video must still come through.
  mochi.generated_image_paths = {"/d/05-sit-front.png", "/a/07-lower-left.png"};
  runtime.cache.user_pet_overrides["mochi"] = mochi;
  **app().state().user_pet_cache.lock() = runtime;
  // The two lists are joined, the shared "/d/05-sit-front.png" appears once, and the order follows
  // the whole path: "/a/07" comes before "/d/01" although its file number is higher.
  EXPECT_EQ(call("pet", "get_pet_cached_skill_assets", R"({"petId":"mochi"})").json,
            R"({"petId":"mochi","generatedImagePaths":["/a/07-lower-left.png","/d/01-front.png",)"
            R"("/d/05-sit-front.png"],"generatedVideoPaths":["/d/01-front.mov"]})");
}

TEST_F(TutorialCommandsTest, APoisonedLockAnswersItsText) {
  // The settings could still supply this pet, but the command reports the poisoned cache instead
  // of answering with part of the data.
  poison(app().state().user_pet_cache);
  EXPECT_EQ(call("main", "get_pet_cached_skill_assets", R"({"petId":"mochi"})"),
            app::commands::reject(core::kPoisonedLock));
}

} // namespace
} // namespace zorlan::test
