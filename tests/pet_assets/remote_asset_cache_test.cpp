/*
 * Runs cache_remote_pet_asset against test HTTP servers, a temporary folder and fakes for the
 * account, the keyer and the event sink, then compares the files, the events and the returned
 * error or answer. The fixture keeps the locks, revisions and repair marks for the length of one
 * test, so a later call in that test meets what an earlier one left. Events are reduced to short
 * lines so that a whole run can be compared in order. A pose goes through download and publish; a
 * video has a keying stage between them.
 */
#include "asset_cache_fixture.h"
#include "core/json.h"
#include "keying/media_fixtures.h"
#include "pet_assets/keying/input_format.h"
#include "pet_assets/remote_asset_cache.h"
#include "support/media_sample.h"
#include "support/trickling_http.h"

#include <gtest/gtest.h>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;
using asset_cache_readiness::Activity;

// Gives one member of a JSON payload as text so tests can compare plain strings. A missing key, or
// a payload that is not an object, gives "<absent>", which stays distinct from a member that is
// present but null ("null").
std::string field(const std::string& payload, std::string_view key) {
  auto parsed = core::json::parse(payload);
  if (!parsed || !parsed->is_object() || parsed->find(key) == nullptr) {
    return "<absent>";
  }
  const core::json::Value& v = *parsed->find(key);
  if (v.is_string()) {
    return v.as_string();
  }
  if (v.is_null()) {
    return "null";
  }
  if (v.kind() == core::json::Kind::Bool) {
    return v.as_bool() ? "true" : "false";
  }
  // Whatever is not a string, null or boolean ends here: Int is read as signed and the rest as
  // unsigned, so ask only for scalar members.
  return v.kind() == core::json::Kind::Int ? std::to_string(v.as_int())
                                           : std::to_string(v.as_uint());
}

// One short line per event, for comparing orders.
std::vector<std::string> outline(const std::vector<test::RecordedEvent>& events) {
  std::vector<std::string> lines;
  for (const auto& e : events) {
    if (e.name == "pet-assets://cache-change") {
      lines.push_back("change " + field(e.payload, "phase"));
    } else if (e.name == "pet-assets://cache-progress") {
      lines.push_back("progress " + field(e.payload, "stage") + " " + field(e.payload, "status"));
    } else if (e.name == "pet-assets://cache-updated") {
      lines.push_back("updated " + field(e.payload, "revision"));
    } else {
      // An event of another name is kept under its full name, so an unexpected one makes an order
      // comparison fail instead of vanishing.
      lines.push_back(e.name);
    }
  }
  return lines;
}

// Keeps the raw payloads in the order they were sent. In a successful download index 0 is
// download_started and index 1 is published, which the tests rely on when they index the result.
std::vector<std::string> changes(const std::vector<test::RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.name == "pet-assets://cache-change") {
      out.push_back(e.payload);
    }
  }
  return out;
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  // This iterator throws when the folder does not exist, so a test that expects an empty list also
  // shows that the folder was created.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The events of a successful pose download that takes no revision. A run that takes one has an
// "updated" line more, just before the last entry.
const std::vector<std::string> kPoseOrder = {
    "change download_started",  "progress download started", "progress download succeeded",
    "progress publish started", "change published",          "progress publish succeeded"};

// GoogleTest builds a new fixture for each test, so no state passes from one test to another,
// while calls inside one test share all of it.
class RemoteAssetCacheTest : public ::testing::Test {
protected:
  // This is the uid that request() fills in; a request for another account is refused with
  // AccountChanged.
  RemoteAssetCacheTest() { account_.loaded_uid = "user-1"; }

  // Builds the context anew for each call, so a test can change policy_, account_ or keyer_
  // between calls. Without arguments there is no transfer executor and the fake keyer is used.
  core::Result<std::string, PetAssetCacheCommandError>
  cache(const CacheRemotePetAssetRequest& request, core::Executor* transfers = nullptr,
        VideoKeyer* keyer = nullptr) {
    const RemoteAssetCache context{folders_,
                                   locks_,
                                   activity_,
                                   revisions_,
                                   events_,
                                   account_,
                                   keyer != nullptr ? *keyer : keyer_,
                                   policy_,
                                   transfers};
    return cache_remote_pet_asset(context, request);
  }
  // The slot doubles as the URL path: slot "sit" is fetched from "/sit", so a test has to serve
  // its body under that path or replace the url.
  CacheRemotePetAssetRequest request(std::string kind, std::string slot, std::int64_t version,
                                     std::string extension = "png") {
    // The values are matched to the members by position. Nearly all of them are text, so a swapped
    // pair would still compile.
    return {std::string("user-1"), "pet-1", server_.url("/" + slot), std::move(kind), "op-1", slot,
            std::move(extension),  version};
  }
  CacheRemotePetAssetRequest pose(std::string slot, std::int64_t version,
                                  std::string extension = "png") {
    return request("pose_image", std::move(slot), version, std::move(extension));
  }
  // The request names the mp4 that is downloaded; the published result is a .mov in videos().
  CacheRemotePetAssetRequest video(std::string slot, std::int64_t version) {
    return request("transition_video", std::move(slot), version, "mp4");
  }
  // Poses and videos have separate folders below the pet, each with its own versions.json.
  fs::path images() const { return folders_->data / "pets" / "pet-1" / "generated-images"; }
  fs::path videos() const { return folders_->data / "pets" / "pet-1" / "keyed-videos"; }

  test::TempDir temp_;
  // Members are initialised in declaration order, so temp_ has to stay above this line.
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(temp_.path());
  DirCacheLocks locks_;
  Activity activity_;
  RevisionMap revisions_;
  test::RecordingEvents events_;
  test::FakeAccount account_;
  test::FakeKeyer keyer_;
  test::AssetServer server_;
  // Taken from server_, which therefore has to be declared earlier. Tests that change the limits
  // alter this copy before calling cache().
  DownloadPolicy policy_ = server_.policy();
};

// Follows one slot through two versions. Version 1 is a first download and leaves the revision at
// 0; version 2 replaces the file, moves the revision from 0 to 1 and sends the extra "updated 1"
// event.
TEST_F(RemoteAssetCacheTest, AFirstPoseDownloadPublishesWithoutARevisionAndANewVersionTakesOne) {
  server_.serve("/sit", test::media_sample("png", "v1"));
  auto first = cache(pose("sit", 1));
  ASSERT_TRUE(first.ok()) << first.error().message;
  const std::string path = (images() / "sit.png").string();
  // The path is put into the expected JSON without escaping, so this holds only for a temporary
  // path with no quote or backslash in it.
  EXPECT_EQ(*first, R"({"published":")" + path + R"("})");
  EXPECT_EQ(test::read_text(images() / "sit.png"), test::media_sample("png", "v1"));
  EXPECT_EQ(test::read_text(images() / "versions.json"), R"({"sit":1})");
  EXPECT_EQ(outline(events_.events()), kPoseOrder);
  const auto first_changes = changes(events_.events());
  EXPECT_EQ(field(first_changes[0], "reason"), "first_download");
  EXPECT_EQ(field(first_changes[0], "previousVersion"), "null");
  EXPECT_EQ(field(first_changes[1], "revisionAfter"), "0");
  EXPECT_EQ(field(first_changes[1], "manifestPersisted"), "true");

  // Without this the second comparison would also see the events of the first run.
  events_.clear();
  server_.serve("/sit", test::media_sample("png", "v2"));
  auto second = cache(pose("sit", 2));
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(test::read_text(images() / "sit.png"), test::media_sample("png", "v2"));
  EXPECT_EQ(test::read_text(images() / "versions.json"), R"({"sit":2})");
  auto order = kPoseOrder;
  // Inserting before the last element puts "updated 1" between "change published" and "progress
  // publish succeeded": the revision is announced before the run reports success.
  order.insert(order.end() - 1, "updated 1");
  EXPECT_EQ(outline(events_.events()), order);
  const auto second_changes = changes(events_.events());
  EXPECT_EQ(field(second_changes[0], "reason"), "version_changed");
  EXPECT_EQ(field(second_changes[0], "previousVersion"), "1");
  EXPECT_EQ(field(second_changes[1], "revisionBefore"), "0");
  EXPECT_EQ(field(second_changes[1], "revisionAfter"), "1");
  // Both versions publish the same path, because neither the slot nor the extension changed.
  EXPECT_EQ(account_.published_paths, (std::vector<std::string>{path, path}));
}

// Asking again for the version already held, here 3, must cost nothing: no request, no event and
// no second publication.
TEST_F(RemoteAssetCacheTest, ACurrentSlotIsAnsweredWithoutDownloadOrEvent) {
  server_.serve("/sit", test::media_sample("png"));
  ASSERT_TRUE(cache(pose("sit", 3)).ok());
  events_.clear();
  // Counted after the first download, so an equal count later shows that the second call did not
  // reach the server.
  const std::size_t requests = server_.request_count();

  auto again = cache(pose("sit", 3));
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(*again, R"({"account":"user-1","published":1})") << "the current answer";
  EXPECT_TRUE(events_.events().empty());
  EXPECT_EQ(server_.request_count(), requests);
  EXPECT_EQ(account_.published_paths.size(), 1U) << "the override is not touched";

  // Nor does the skip path mark the slot: readiness sees it ready, not busy.
  auto statuses =
      activity_.inspect("pet-1", images(), videos(), "mov",
                        std::vector<asset_cache_readiness::Requirement>{{"pose_image", "sit", 3}});
  ASSERT_TRUE(statuses.ok());
  EXPECT_EQ(statuses->front().status, asset_cache_readiness::AssetState::Ready);
}

// A video passes through the keyer between download and publish, which adds the two "process"
// lines to the event order.
TEST_F(RemoteAssetCacheTest, AVideoIsKeyedIntoItsMovieWithTheProcessStages) {
  server_.serve("/walk", "green mp4");
  auto answer = cache(video("walk", 1));
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(outline(events_.events()),
            (std::vector<std::string>{"change download_started", "progress download started",
                                      "progress download succeeded", "progress process started",
                                      "progress process succeeded", "progress publish started",
                                      "change published", "progress publish succeeded"}));
  // The keyer received exactly the downloaded bytes, and the "keyed:" prefix below shows that its
  // output, not the download, was published.
  EXPECT_EQ(keyer_.last_input_bytes, "green mp4");
  EXPECT_EQ(test::read_text(videos() / "walk.mov"), "keyed:green mp4");
  EXPECT_EQ(folder_names(videos()), (std::vector<std::string>{"versions.json", "walk.mov"}))
      << "the green-screen file and the partial download are gone";
}

// All three calls ask for version 1. The first downloads it, the second downloads again only
// because of the mark, and the third is silent because the successful repair removed the mark.
TEST_F(RemoteAssetCacheTest, ARepairMarkForcesADownloadAndIsClearedByIt) {
  server_.serve("/sit", test::media_sample("png"));
  ASSERT_TRUE(cache(pose("sit", 1)).ok());
  ASSERT_TRUE(activity_.request_media_error_repair("pet-1", "pose_image", "sit").ok());
  events_.clear();

  ASSERT_TRUE(cache(pose("sit", 1)).ok());
  // Stops the test before the next line indexes an empty list.
  ASSERT_FALSE(changes(events_.events()).empty());
  EXPECT_EQ(field(changes(events_.events())[0], "reason"), "media_error_repair");
  EXPECT_FALSE(*activity_.needs_media_error_repair("pet-1", "pose_image", "sit"));
  events_.clear();
  ASSERT_TRUE(cache(pose("sit", 1)).ok());
  EXPECT_TRUE(events_.events().empty()) << "current again once repaired";
}

TEST_F(RemoteAssetCacheTest, TheExtensionIsNormalisedAndOtherFilesOfTheSlotRemoved) {
  server_.serve("/sit", test::media_sample("png"));
  // Leading dots and upper case are dropped: "..PNG" is stored as sit.png.
  ASSERT_TRUE(cache(pose("sit", 1, "..PNG")).ok());
  EXPECT_EQ(folder_names(images()), (std::vector<std::string>{"sit.png", "versions.json"}));

  // Two of these four files belong to slot "sit" and two to "sitting", which merely starts with
  // the same letters. Cleaning up by bare prefix would delete the other slot's files as well.
  test::write_text(images() / "sitting.png", "another slot");
  test::write_text(images() / "sit.jpg", "stray");
  test::write_text(images() / ".sit.download-AbC123", "killed run");
  test::write_text(images() / ".sitting.download-AbC123", "another slot's run");
  server_.serve("/sit", test::media_sample("webp"));
  ASSERT_TRUE(cache(pose("sit", 2, "webp")).ok());
  // sit.jpg, the leftover partial download of "sit" and the earlier sit.png are gone, since a slot
  // keeps one file whatever its extension. Both "sitting" files remain.
  EXPECT_EQ(folder_names(images()),
            (std::vector<std::string>{".sitting.download-AbC123", "sit.webp", "sitting.png",
                                      "versions.json"}));
  EXPECT_EQ(account_.published_paths.back(), (images() / "sit.webp").string());
}

TEST_F(RemoteAssetCacheTest, RequestsThatNameNoUsableAssetAreRefusedBeforeAnyWork) {
  server_.serve("/sit", test::media_sample("png"));
  using Code = PetAssetCacheFailureCode;
  struct Case {
    CacheRemotePetAssetRequest request;
    Code code;
    std::string message;
  };
  // Starts from a valid pose request and spoils one part of it, so each refusal can be traced to
  // that one change.
  auto with = [&](auto change) {
    CacheRemotePetAssetRequest r = pose("sit", 1);
    change(r);
    return r;
  };
  // "user-2" is a well-formed uid that differs from the loaded account, hence AccountChanged where
  // the other cases give InvalidMetadata. The kind is matched with its case, so "Pose_Image" is
  // unknown.
  const Case cases[] = {
      {with([](auto& r) { r.account_uid = " "; }), Code::InvalidMetadata, "uid cannot be empty."},
      {with([](auto& r) { r.account_uid = "a/b"; }), Code::InvalidMetadata,
       "uid contains invalid characters."},
      {with([](auto& r) { r.pet_id = "../pet"; }), Code::InvalidMetadata,
       "Invalid cache asset identity"},
      {with([](auto& r) { r.slot = std::string(161, 's'); }), Code::InvalidMetadata,
       "Invalid cache asset identity"},
      {with([](auto& r) { r.operation_id = "op_1"; }), Code::InvalidMetadata,
       "Invalid cache operation id"},
      {with([](auto& r) { r.version = 0; }), Code::InvalidMetadata,
       "Invalid asset version 0: must be >= 1"},
      {with([](auto& r) { r.account_uid = "user-2"; }), Code::AccountChanged,
       "Pet cache account changed before the operation completed."},
      {with([](auto& r) { r.kind = "Pose_Image"; }), Code::InvalidMetadata,
       "Unknown asset type: Pose_Image"},
      {with([](auto& r) { r.extension = "gif"; }), Code::InvalidMetadata,
       "Invalid cache asset identity"},
      {with([](auto& r) { r.extension = "png/../../x"; }), Code::InvalidMetadata,
       "Invalid cache asset identity"},
      {with([](auto& r) { r.extension = ""; }), Code::InvalidMetadata,
       "Invalid cache asset identity"},
  };
  for (const Case& c : cases) {
    auto refused = cache(c.request);
    ASSERT_FALSE(refused.ok()) << c.message;
    // The whole error is compared. Its stage is Publish even though the request is turned down
    // before any download.
    EXPECT_EQ(refused.error(), PetAssetCacheCommandError::make(PetAssetCacheFailureStage::Publish,
                                                               c.code, c.message));
  }
  // Checked after the loop, so it covers all the cases together: none of them reached the server
  // or sent an event.
  EXPECT_EQ(server_.request_count(), 0U);
  EXPECT_TRUE(events_.events().empty());
}

// A deleted pet's folder is gone for good: a download the page asked for before it heard of the
// deletion (signed out by then, so without an account) does not bring it back.
TEST_F(RemoteAssetCacheTest, ADeletedPetsFolderIsNotWrittenAgainUntilThePetIsListedAgain) {
  server_.serve("/sit", test::media_sample("png"));
  // With no account loaded and no uid in the request, the account comparison is not what refuses
  // it; the message below names the deletion.
  account_.loaded_uid.reset();
  mark_pet_folder_removed(locks_, "pet-1");
  CacheRemotePetAssetRequest late = pose("sit", 1);
  late.account_uid.reset();
  auto refused = cache(late);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), PetAssetCacheCommandError::make(PetAssetCacheFailureStage::Publish,
                                                             PetAssetCacheFailureCode::AccountChanged,
                                                             "Pet pet-1 was deleted."));
  // The refusal has to come before folders are created, or the late request would leave an empty
  // pet folder behind.
  EXPECT_FALSE(fs::exists(folders_->data / "pets" / "pet-1"));
  EXPECT_EQ(server_.request_count(), 0U);

  // The same request succeeds once the mark is lifted, which shows that the mark alone was
  // blocking it.
  unmark_pet_folders_removed(locks_, {"pet-1"});
  ASSERT_TRUE(cache(late).ok());
  EXPECT_TRUE(fs::exists(images() / "sit.png"));
}

TEST_F(RemoteAssetCacheTest, TransferFailuresAreReportedByStageAndLeaveTheSlotIdle) {
  using Stage = PetAssetCacheFailureStage;
  using Code = PetAssetCacheFailureCode;
  // A small limit lets a 17-byte body go over by a single byte.
  policy_.max_bytes = 16;
  server_.serve("/empty", "");
  server_.serve("/large", std::string(17, 'x'));
  // policy_ was taken from server_, so the plain http address of this second server is not
  // admitted and the transfer is refused.
  test::AssetServer elsewhere;
  struct Case {
    std::string url;
    PetAssetCacheCommandError error;
  };
  const Case cases[] = {
      {server_.url("/absent"),
       PetAssetCacheCommandError::make(Stage::Download, Code::Http,
                                       "Failed to download cloud asset (404 Not Found)")},
      {server_.url("/empty"),
       PetAssetCacheCommandError::make(Stage::Download, Code::Network,
                                       "Failed to read cloud asset: response body was empty")},
      {server_.url("/large"),
       PetAssetCacheCommandError::make(
           Stage::Download, Code::Network,
           "Failed to read cloud asset: response body is larger than 16 bytes")},
      {elsewhere.url("/sit"),
       PetAssetCacheCommandError::make(Stage::Download, Code::Network,
                                       "Failed to download cloud asset: only https addresses are "
                                       "allowed, not http")},
  };
  // Set before the failures to show that a failed download leaves the repair mark standing; only a
  // successful one clears it.
  ASSERT_TRUE(activity_.request_media_error_repair("pet-1", "pose_image", "sit").ok());
  for (const Case& c : cases) {
    auto request = pose("sit", 1);
    request.url = c.url;
    auto failed = cache(request);
    ASSERT_FALSE(failed.ok()) << c.url;
    EXPECT_EQ(failed.error(), c.error);
  }
  EXPECT_EQ(folder_names(images()), std::vector<std::string>{}) << "no partial file stays";
  EXPECT_TRUE(*activity_.needs_media_error_repair("pet-1", "pose_image", "sit"));
  auto entries = activity_.entries.lock();
  // Entries are keyed "pet:kind:slot". A slot left busy after a failure would go on looking as if
  // a download were running.
  EXPECT_FALSE((**entries)["pet-1:pose_image:sit"].busy);
}

TEST_F(RemoteAssetCacheTest, ATransferBelowTheLowSpeedLimitEndsWithANetworkFailure) {
  test::TricklingHttpServer trickling; // answers, then sends a byte every 100 ms
  // The handler returns no response, so this transfer stalls before an answer, while the trickling
  // one stalls inside the body. The messages tell them apart: "Failed to download" against "Failed
  // to read".
  test::LoopbackHttpServer silent([](const test::RecordedRequest&) { return std::nullopt; });
  // Replaces the origins that came from server_; without both entries these http addresses would
  // be refused before any transfer began.
  policy_.loopback_origins = {trickling.origin(),
                              fmt::format("http://127.0.0.1:{}", silent.port())};
  // Kept at one second so that both stalled transfers end quickly.
  policy_.low_speed_time = std::chrono::seconds(1);
  // Far above the low-speed time: a transfer ended by it says so in its message.
  policy_.total_timeout = std::chrono::seconds(20);
  struct Case {
    std::string url;
    std::string message_start;
  };
  const Case cases[] = {
      {trickling.url("/sit"), "Failed to read cloud asset: Operation too slow."},
      {silent.url("/sit"), "Failed to download cloud asset: Operation too slow."},
  };
  for (const Case& c : cases) {
    auto request = pose("sit", 1);
    request.url = c.url;
    auto failed = cache(request);
    ASSERT_FALSE(failed.ok()) << c.url;
    EXPECT_EQ(failed.error().stage, PetAssetCacheFailureStage::Download);
    EXPECT_EQ(failed.error().code, PetAssetCacheFailureCode::Network);
    EXPECT_TRUE(failed.error().message.starts_with(c.message_start)) << failed.error().message;
  }
  EXPECT_EQ(folder_names(images()), std::vector<std::string>{}) << "no partial file stays";
}

TEST_F(RemoteAssetCacheTest, ABodyThatIsNotItsImageFormatIsNeverPublished) {
  // A good version 1 goes first, so each refused body has a file and a manifest entry it could
  // wrongly replace.
  server_.serve("/sit", test::media_sample("png", "v1"));
  ASSERT_TRUE(cache(pose("sit", 1)).ok());
  events_.clear();

  const struct {
    const char* name;
    std::string body;
    std::string extension;
  } cases[] = {
      {"an error page", "<!doctype html><html><body>Sign in</body></html>", "png"},
      {"a JPEG named as a PNG", test::media_sample("jpg", "photo"), "png"},
      {"a PNG named as a WebP", test::media_sample("png", "picture"), "webp"},
      {"a video named as a JPEG", test::media_sample("mp4", "clip"), "jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.serve("/sit", c.body);
    // The body is judged against the claimed extension, so even a genuine PNG is refused when the
    // request says webp. The download itself succeeds; the refusal belongs to the publish stage.
    auto refused = cache(pose("sit", 2, c.extension));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              PetAssetCacheCommandError::make(
                  PetAssetCacheFailureStage::Publish, PetAssetCacheFailureCode::InvalidMetadata,
                  "Cached pose output is not a " + c.extension + " image"));
    EXPECT_EQ(folder_names(images()), (std::vector<std::string>{"sit.png", "versions.json"}))
        << "no partial download and no file under the claimed name";
    EXPECT_EQ(test::read_text(images() / "sit.png"), test::media_sample("png", "v1"));
    // The manifest must stay at 1. If it said 2, a later request for version 2 would count as
    // current and the old picture would stay.
    EXPECT_EQ(test::read_text(images() / "versions.json"), R"({"sit":1})");
  }
  EXPECT_EQ(account_.published_paths.size(), 1U) << "only the real image was published";
  EXPECT_NE(outline(events_.events()).back(), "progress publish succeeded");
  auto entries = activity_.entries.lock();
  EXPECT_FALSE((**entries)["pet-1:pose_image:sit"].busy);
}

// Runs three failures on one slot: the keyer fails with no movie present, fails with an earlier
// movie present, and finally reports success but writes an empty file.
TEST_F(RemoteAssetCacheTest, AKeyingFailureCarriesTheDiagnosticAndKeepsOnlyAnEarlierMovie) {
  server_.serve("/walk", "green");
  keyer_.fail_with = "ffmpeg exited with status 1";
  keyer_.diagnostic = video_key::FfmpegFailureDiagnostic{};
  keyer_.diagnostic->exit_reason = video_key::FfmpegExitReason::nonzero_exit;

  auto failed = cache(video("walk", 1));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().stage, PetAssetCacheFailureStage::Process);
  EXPECT_EQ(failed.error().code, PetAssetCacheFailureCode::Keying);
  EXPECT_EQ(failed.error().message, "Green-screen removal failed: ffmpeg exited with status 1");
  ASSERT_TRUE(failed.error().ffmpeg_failure_json.has_value());
  EXPECT_TRUE(failed.error().ffmpeg_failure_json->starts_with(R"({"exit_reason":"nonzero_exit")"))
      << *failed.error().ffmpeg_failure_json;
  EXPECT_EQ(folder_names(videos()), std::vector<std::string>{});

  // Placed by hand without a manifest, to show that a failed keying run leaves an existing movie
  // untouched.
  test::write_text(videos() / "walk.mov", "earlier movie");
  EXPECT_FALSE(cache(video("walk", 2)).ok());
  EXPECT_EQ(folder_names(videos()), std::vector<std::string>{"walk.mov"});
  EXPECT_EQ(test::read_text(videos() / "walk.mov"), "earlier movie");

  keyer_.fail_with.reset();
  // The keyer reports no error here, so the empty output has to be noticed by the caller. The
  // folder ends up empty, walk.mov included.
  keyer_.write_empty = true;
  auto empty = cache(video("walk", 3));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "Green-screen removal failed: keyed output was empty");
  EXPECT_EQ(folder_names(videos()), std::vector<std::string>{});
}

TEST_F(RemoteAssetCacheTest, AManifestThatCannotBeWrittenKeepsTheFileAndSaysSo) {
  server_.serve("/sit", test::media_sample("png"));
  // A folder that is not empty sits where the manifest belongs, so the manifest cannot be written
  // while the picture beside it still can.
  fs::create_directories(images() / "versions.json" / "in-the-way");
  auto failed = cache(pose("sit", 1));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, PetAssetCacheFailureCode::Filesystem);
  EXPECT_TRUE(failed.error().message.starts_with("Failed to finalize asset version manifest"))
      << failed.error().message;
  EXPECT_EQ(test::read_text(images() / "sit.png"), test::media_sample("png"));
  // The file was already replaced when the manifest failed, so the change is still announced, with
  // manifestPersisted false. The call then returns an error and the account is not told of the
  // path.
  const auto published = changes(events_.events()).back();
  EXPECT_EQ(field(published, "phase"), "published");
  EXPECT_EQ(field(published, "manifestPersisted"), "false");
  EXPECT_NE(outline(events_.events()).back(), "progress publish succeeded");
  EXPECT_TRUE(account_.published_paths.empty());
}

TEST_F(RemoteAssetCacheTest, ALinkPlantedForTheAssetFolderIsRefusedAndNothingLandsOutside) {
  server_.serve("/sit", "png");
  const fs::path outside = temp_ / "outside";
  fs::create_directories(outside);
  // Creates only the parent, leaving the name of the image folder free for the link.
  fs::create_directories(images().parent_path());
  fs::create_symlink(outside, images());

  auto failed = cache(pose("sit", 1));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, PetAssetCacheFailureCode::Filesystem);
  EXPECT_EQ(failed.error().message, images().string() + " is a link, not a folder");
  // Following the link would have written the download into this folder.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(account_.published_paths.empty());
}

TEST_F(RemoteAssetCacheTest, AChangedActivePetReDecidesThePetWindowAfterTheFolderIsReleased) {
  server_.serve("/sit", test::media_sample("png"));
  account_.active_pet_changes = true;
  ASSERT_TRUE(cache(pose("sit", 1)).ok());
  // One publication that changes the active pet leads to exactly one sync.
  EXPECT_EQ(account_.syncs, 1);
  // The lock belongs to a pet and kind. A place in its queue that is ready at once means the
  // finished call no longer holds the folder.
  auto free_now = (*dir_cache_lock(locks_, "pet-1", "pose_image"))->enqueue();
  EXPECT_TRUE(free_now.ready());
}

// Uses the real keyer and a generated clip instead of the fakes, and is skipped where ffmpeg is
// not found.
TEST_F(RemoteAssetCacheTest, RealKeyingOnItsPoolWritesAWebmWithAlpha) {
  const auto tools = test::find_media_tools();
  if (!tools) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  const fs::path clip = temp_ / "clip.mp4";
  test::make_green_clip(*tools, clip);
  server_.serve("/walk", test::read_text(clip));
  core::ThreadPool keying(1, "keying");
  core::ThreadPool transfers(1, "transfers");
  PooledVideoKeyer keyer(keying);

  // Passing both pointers replaces the defaults, so the transfer and the keying each run on their
  // own single-thread pool.
  auto answer = cache(video("walk", 1), &transfers, &keyer);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  auto movie = core::read_file(videos() / "walk.mov");
  ASSERT_TRUE(movie.ok());
  EXPECT_TRUE(movie->starts_with("\x1A\x45\xDF\xA3")) << "a WebM (Matroska) file";
  // The published name ends in .mov although the content is WebM; a first frame with alpha data
  // shows that transparency survived.
  EXPECT_FALSE(test::first_frame_alpha(*tools, videos() / "walk.mov", true).empty());
  EXPECT_EQ(folder_names(videos()), (std::vector<std::string>{"versions.json", "walk.mov"}));
}

} // namespace
} // namespace zorlan::pet_assets
