/*
 * Runs the pet asset commands through a dispatcher on a manual executor and checks where their
 * effects land: the reply, the in-memory account cache, the account file and the emitted events.
 * The fixture signs in one account with a ready pet and no active pet, so a first download also
 * has an active pet to recover. Tests change the shared state directly behind its locks, sometimes
 * while a command is under way, then compare it with what the command answered.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_commands.h"
#include "app/commands/pet_asset_publication.h"
#include "core/json.h"
#include "pet_assets/asset_cache_fixture.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/media_sample.h"

#include <gtest/gtest.h>

namespace zorlan::app::commands {
namespace {
namespace fs = std::filesystem;

// The cache starts with no active pet and no overrides, so a test can tell that publishing filled
// them in. The pet's "ready" status is what lets it be recovered as the active one.
pets::UserPetCacheRuntime signed_in(std::string uid) {
  pets::CachedServerPet pet;
  pet.server_id = "pet-1";
  pet.name = "Mochi";
  pet.generation_status = "ready";
  pets::UserPetCache cache;
  cache.user_pets = {pet};
  return {std::move(uid), std::move(cache)};
}

// A text answer arrives as a quoted JSON string and is unquoted here. Other replies come back as
// raw JSON, so a failed comparison shows the whole record.
std::string text_of(const Reply& reply) {
  auto parsed = core::json::parse(reply.json);
  return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
}

class PetAssetCommandsTest : public ::testing::Test {
protected:
  PetAssetCommandsTest()
      : state_(fixture_.manage(settings_without_active_pet())),
        dispatcher_(fixture_.app(), runtime_, command_table()) {
    // The options keep the addresses of fixture members. That works although policy_ and keyer_
    // are declared after dispatcher_, because all members are constructed before the constructor
    // body runs.
    PetAssetCommandOptions options;
    options.policy = &policy_;
    options.keyer = &keyer_;
    options.sync_pet_window_visibility = [this](App&) {
      ++syncs_;
      return core::Status();
    };
    // EXPECT and not ASSERT: a fatal gtest assertion returns from its function and does not
    // compile in a constructor.
    EXPECT_TRUE(bind_pet_asset_commands(dispatcher_, std::move(options)).ok());
    **state_.user_pet_cache.lock() = signed_in("user-1");
  }

  // An empty id counts as no choice, which leaves the account free to recover an active pet.
  static Settings settings_without_active_pet() {
    Settings settings;
    settings.active_pet_id = "";
    return settings;
  }

  Reply call(std::string name, std::string body) {
    return test::dispatch_and_run(dispatcher_, runtime_,
                                  {std::move(name), "main", std::move(body)});
  }
  // The version also numbers the operation, so cache_pose(2) sends "op-2" with version 2. The
  // extension is sent as ".PNG", while the tests expect sit.png on disk: the leading dot and the
  // capitals must be normalized.
  Reply cache_pose(std::int64_t version) {
    return call("cache_remote_pet_asset",
                fmt::format(R"({{"accountUid":"user-1","petId":"pet-1","url":"{}",)"
                            R"("kind":"pose_image","operationId":"op-{}","slot":"sit",)"
                            R"("extension":".PNG","version":{}}})",
                            server_.url("/sit"), version, version));
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : fixture_.emitter_.events()) {
      names.push_back(e.event);
    }
    return names;
  }
  fs::path images() const {
    return fixture_.folders().data / "pets" / "pet-1" / "generated-images";
  }

  // Declaration order matters, since members are initialized from top to bottom: state_ comes from
  // fixture_, dispatcher_ needs fixture_ and runtime_, and policy_ is taken from server_.
  test::AppFixture fixture_;
  AppState& state_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
  test::AssetServer server_;
  pet_assets::DownloadPolicy policy_ = server_.policy();
  test::FakeKeyer keyer_;
  int syncs_ = 0;
};

TEST_F(PetAssetCommandsTest, ADownloadIsPublishedIntoTheAccountAndAnnounced) {
  server_.serve("/sit", test::media_sample("png"));
  const Reply reply = cache_pose(1);
  ASSERT_TRUE(reply.ok) << reply.json;
  const std::string path = (images() / "sit.png").string();
  EXPECT_TRUE(reply.json.starts_with(R"({"accountUid":"user-1","settings":{)")) << reply.json;
  // The brackets are part of the searched text, so the list must hold this path and no second one.
  EXPECT_NE(reply.json.find(R"("generatedImagePaths":[")" + path + "\"]"), std::string::npos)
      << reply.json;

  {
    auto runtime = state_.user_pet_cache.lock();
    // The first star opens the result of lock(), the second the guard; the arrow then reaches into
    // the optional account, which is empty when nobody is signed in.
    const auto& cache = (**runtime)->cache;
    EXPECT_EQ(cache.user_pet_overrides.at("pet-1").generated_image_paths,
              std::vector<std::string>{path});
    EXPECT_EQ(cache.active_pet_id, std::optional<std::string>("pet-1"))
        << "a ready pet becomes active when nothing else chose one";
  }
  auto on_disk = pets::load_user_pet_cache_from_disk(fixture_.app().folders(), "user-1");
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->user_pet_overrides.at("pet-1").generated_image_paths,
            std::vector<std::string>{path});
  EXPECT_EQ(syncs_, 1);

  const std::vector<std::string> expected = {
      "pet-assets://cache-change",   "pet-assets://cache-progress", "pet-assets://cache-progress",
      "pet-assets://cache-progress", "pet-assets://cache-change",   "settings://changed",
      "pet-assets://cache-progress"};
  EXPECT_EQ(event_names(), expected);
  EXPECT_EQ(fixture_.emitter_.events()[5].payload, reply.json);
}

TEST_F(PetAssetCommandsTest, AnAccountChangeDuringTheTransferKeepsTheFileButIsNotPublished) {
  server_.serve("/sit", test::media_sample("png", "v1"));
  ASSERT_TRUE(cache_pose(1).ok);
  // Marks where the first download's events end, so the checks below look at the second one alone.
  const std::size_t before = fixture_.emitter_.events().size();

  server_.serve("/sit", test::media_sample("png", "v2"));
  // The account is swapped while the request is being served, between the start of the command and
  // its publication. user-2 also owns pet-1, so the refusal has to come from the uid and not from
  // an unknown pet.
  server_.before_answer([this] { **state_.user_pet_cache.lock() = signed_in("user-2"); });
  const Reply reply = cache_pose(2);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, R"({"stage":"publish","code":"account_changed","message":)"
                        R"("Pet cache account changed before the operation completed."})");
  // The slot's file and its recorded version belong to the pet's folder, not to the account, so
  // both move on to version 2 although publication is refused.
  EXPECT_EQ(test::read_text(images() / "sit.png"), test::media_sample("png", "v2"));
  EXPECT_EQ(test::read_text(images() / "versions.json"), R"({"sit":2})");

  std::vector<std::string> later;
  const auto events = fixture_.emitter_.events();
  for (std::size_t i = before; i < events.size(); ++i) {
    later.push_back(events[i].event);
  }
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.back(), "pet-assets://cache-change") << "the published change comes last";
  EXPECT_EQ(std::count(later.begin(), later.end(), "pet-assets://cache-updated"), 0);
  EXPECT_EQ(std::count(later.begin(), later.end(), "settings://changed"), 0);
  auto runtime = state_.user_pet_cache.lock();
  EXPECT_TRUE((**runtime)->cache.user_pet_overrides.empty()) << "the other account is untouched";
}

TEST_F(PetAssetCommandsTest, ReadinessAnswersUpTo512RequirementsAndSeesBusySlots) {
  // Repeats one requirement count times. Duplicates are not merged: 512 equal entries get 512
  // answers.
  auto requirements = [](std::size_t count) {
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) {
      list += std::string(i == 0 ? "" : ",") + R"({"kind":"pose_image","slot":"sit","version":1})";
    }
    return list + "]";
  };
  auto readiness = [&](const std::string& list) {
    return call("get_pet_asset_readiness", R"({"petId":"pet-1","requirements":)" + list + "}");
  };
  const Reply many = readiness(requirements(512));
  ASSERT_TRUE(many.ok) << many.json;
  auto parsed = core::json::parse(many.json);
  ASSERT_TRUE(parsed && parsed->is_array());
  EXPECT_EQ(parsed->as_array().size(), 512U);
  // 513 and 0 lie just outside the accepted range of 1 to 512.
  EXPECT_EQ(text_of(readiness(requirements(513))), "Invalid asset readiness request");
  EXPECT_EQ(text_of(readiness(requirements(0))), "Invalid asset readiness request");
  // Both the id and the empty list are wrong here; the answer names the id, so that check comes
  // first.
  EXPECT_EQ(text_of(call("get_pet_asset_readiness", R"({"petId":"a/b","requirements":[]})")),
            "Invalid pet id");
  // A field the requirement does not know, here petId, is refused while the arguments are parsed.
  EXPECT_TRUE(
      text_of(readiness(R"([{"kind":"pose_image","slot":"sit","version":1,"petId":"p"}])"))
          .starts_with("invalid args `requirements` for command `get_pet_asset_readiness`"));

  auto busy = state_.asset_activity.begin("pet-1", "transition_video", "walk");
  ASSERT_TRUE(busy.ok());
  // A requirement may also be a positional array of kind, slot and version. Nothing is cached for
  // walk, hence the null localVersion, and the activity begun above makes the slot busy.
  EXPECT_EQ(readiness(R"([["transition_video","walk",2]])").json,
            R"([{"kind":"transition_video","slot":"walk","version":2,"localVersion":null,)"
            R"("revision":0,"status":"busy"}])");
}

TEST_F(PetAssetCommandsTest, RevisionsAreListedByPetAndThenKind) {
  // Seeded out of order. "a-b" catches sorting by a joined key: with a separator such as "/" it
  // would come before "a", because "-" has the lower character code.
  for (const auto& [pet, kind] :
       std::vector<std::pair<std::string, std::string>>{{"b", "pose_image"},
                                                        {"a-b", "transition_video"},
                                                        {"a", "transition_video"},
                                                        {"a", "pose_image"}}) {
    ASSERT_TRUE(
        pet_assets::take_revision(state_.asset_cache_updates, "user-1", pet, kind, "op").ok());
  }
  const Reply reply = call("get_pet_asset_cache_revisions", "{}");
  ASSERT_TRUE(reply.ok);
  std::vector<std::string> order;
  auto parsed = core::json::parse(reply.json);
  ASSERT_TRUE(parsed && parsed->is_array());
  for (const auto& record : parsed->as_array()) {
    order.push_back(record.find("petId")->as_string() + " " + record.find("kind")->as_string());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a pose_image", "a transition_video",
                                             "a-b transition_video", "b pose_image"}));
}

TEST_F(PetAssetCommandsTest, ACompanionVideoAnswersItsPathAsText) {
  server_.serve("/wave", "green");
  const Reply reply =
      call("cache_companion_video",
           R"({"companionId":"mochi","slot":"wave","url":")" + server_.url("/wave") + "\"}");
  ASSERT_TRUE(reply.ok) << reply.json;
  const fs::path movie =
      fixture_.folders().data / "companions" / "mochi" / "keyed-videos" / "wave.mov";
  EXPECT_EQ(text_of(reply), movie.string());
  // The fake keyer marks its output with "keyed:", which proves that the stored movie went through
  // keying and is not the raw download.
  EXPECT_EQ(test::read_text(movie), "keyed:green");
  EXPECT_EQ(text_of(call("cache_companion_video",
                         R"({"companionId":"mo.chi","slot":"wave","url":"https://x.test/"})")),
            "Invalid companion id: mo.chi");
}

TEST_F(PetAssetCommandsTest, PublishingReplacesTheSlotsPathAndRecoversAnActivePetOnlyWhenFree) {
  {
    auto runtime = state_.user_pet_cache.lock();
    // Three near misses for slot "sit": sit.png must be replaced, while sitting.png must stay
    // because the whole file stem is compared. The unsorted start also shows that the published
    // list is sorted.
    auto& paths = (**runtime)->cache.user_pet_overrides["pet-1"].generated_image_paths;
    paths = {"/m/zz.png", "/m/sit.png", "/m/sitting.png"};
  }
  **state_.pet_move_in_target.lock() = PetMoveInPresentationTarget{"pet-1", 4};
  auto published = update_active_user_pet_cached_asset(fixture_.app(), state_, "user-1", "pet-1",
                                                       "pose_image", "sit", "/m/sit.webp");
  ASSERT_TRUE(published.ok()) << published.error();
  // Two layers: ok() says nothing failed, has_value() says there was an account and pet to publish
  // to.
  ASSERT_TRUE(published->has_value());
  EXPECT_EQ((*published)->cache.user_pet_overrides.at("pet-1").generated_image_paths,
            (std::vector<std::string>{"/m/sit.webp", "/m/sitting.png", "/m/zz.png"}));
  EXPECT_FALSE((*published)->active_pet_changed) << "a pending move-in decides the pet";
  EXPECT_FALSE((*published)->cache.active_pet_id.has_value());

  **state_.pet_move_in_target.lock() = std::nullopt;
  // "local-pet" is not among the account's pets, yet naming it in the settings is enough to block
  // recovery.
  state_.settings.lock().value()->active_pet_id = "local-pet";
  auto again = update_active_user_pet_cached_asset(fixture_.app(), state_, "user-1", "pet-1",
                                                   "transition_video", "walk", "/m/walk.mov");
  ASSERT_TRUE(again.ok() && again->has_value());
  EXPECT_FALSE((*again)->active_pet_changed) << "the settings name an active pet";
  EXPECT_EQ((*again)->cache.user_pet_overrides.at("pet-1").generated_video_paths,
            std::vector<std::string>{"/m/walk.mov"});

  // No uid, another account's uid and a pet the account lacks are not errors: the call succeeds
  // with an empty result.
  for (const auto& [uid, pet] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, "pet-1"}, {"user-2", "pet-1"}, {"user-1", "pet-9"}}) {
    auto nothing = update_active_user_pet_cached_asset(fixture_.app(), state_, uid, pet,
                                                       "pose_image", "sit", "/m/sit.png");
    ASSERT_TRUE(nothing.ok());
    EXPECT_FALSE(nothing->has_value()) << uid.value_or("none") << " " << pet;
  }
}

} // namespace
} // namespace zorlan::app::commands
