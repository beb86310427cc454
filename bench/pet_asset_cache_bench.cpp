// The asset cache's two hot paths: the interface asks for every slot of the active pet again
// and again (1,000 calls that find the slot current and skip), and readiness checks a pet's
// whole media set (512 requirements) under the activity lock that downloads also need.

#include "core/files.h"
#include "pet_assets/activity.h"
#include "pet_assets/asset_readiness.h"
#include "pet_assets/remote_asset_cache.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace zorlan;

// CachedPet writes pose-0 to pose-63, and both benchmarks build their names from this same count,
// so each pose they ask for exists.
constexpr int kSlots = 64;

// A folder under the system temporary folder, removed afterwards.
class ScratchFolder {
public:
  // mkdtemp replaces the X characters in `name` itself, so the path is taken from it only after
  // the call succeeded.
  ScratchFolder() {
    std::string name = (fs::temp_directory_path() / "pet-asset-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      std::abort();
    }
    path_ = name;
  }
  ~ScratchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// Stands in for the account without any signed-in session: the uid is the "user-1" that the
// requests carry, each reference check says yes, and publish succeeds with nothing published.
class SignedInAccount final : public pet_assets::AccountPublication {
public:
  core::Result<std::string> current_answer(const std::optional<std::string>&) override {
    return std::string(R"({"accountUid":"user-1"})");
  }
  core::Result<bool> references(const std::optional<std::string>&, std::string_view,
                                std::string_view, std::string_view) override {
    return true;
  }
  core::Result<std::optional<Published>> publish(const std::optional<std::string>&,
                                                 std::string_view, std::string_view,
                                                 std::string_view, std::string_view) override {
    return std::optional<Published>();
  }
  core::Status sync_pet_window_visibility() override { return {}; }
};

// Fails each call, so no ffmpeg run can slip into the measured time.
class NoKeying final : public pet_assets::VideoKeyer {
public:
  pet_assets::video_key::KeyingOutcome key(const fs::path&, const fs::path&) override {
    return {core::err("no keying in this benchmark"), std::nullopt};
  }
};

class NoEvents final : public platform::EventEmitter {
public:
  core::Status emit_all(std::string_view, std::string) override { return {}; }
  core::Status emit_to(std::string_view, std::string_view, std::string) override { return {}; }
};

// A pet whose images folder holds kSlots current pose images.
struct CachedPet {
  // Has to be declared before `folders`, whose initialiser reads its path; members are built in
  // the order of declaration.
  ScratchFolder root;
  core::Result<core::AppFolders> folders = core::AppFolders::under(root.path());

  CachedPet() {
    const fs::path images = folders->data / "pets" / "pet-1" / "generated-images";
    fs::create_directories(images);
    // Builds {"pose-0":3,"pose-1":3,...}, with a comma before each entry but the first. Version 3
    // is also what the requests and the pose requirements name; if they differ, the benchmarks no
    // longer measure slots that are current.
    std::string manifest = "{";
    for (int i = 0; i < kSlots; ++i) {
      (void)core::atomic_write(images / fmt::format("pose-{}.png", i), "png bytes");
      manifest += fmt::format("{}\"pose-{}\":3", i == 0 ? "" : ",", i);
    }
    (void)core::atomic_write(images / "versions.json", manifest + "}");
  }
};

// Times 1,000 calls as one iteration. The folder, requests and collaborators are made once outside
// the loop, so the locks, activity and revisions carry over from call to call.
void BM_SkipPath1000Calls(benchmark::State& state) {
  CachedPet pet;
  pet_assets::DirCacheLocks locks;
  pet_assets::asset_cache_readiness::Activity activity;
  pet_assets::RevisionMap revisions;
  NoEvents events;
  SignedInAccount account;
  NoKeying keyer;
  const pet_assets::DownloadPolicy policy;
  const pet_assets::RemoteAssetCache cache{pet.folders, locks, activity, revisions, events,
                                           account,     keyer, policy,   nullptr};
  std::vector<pet_assets::CacheRemotePetAssetRequest> requests;
  for (int i = 0; i < kSlots; ++i) {
    // The .invalid domain is reserved and never resolves, so a slot wrongly taken as out of date
    // could not be fetched from a real server.
    requests.push_back({std::string("user-1"), "pet-1", "https://media.invalid/x", "pose_image",
                        "op-1", fmt::format("pose-{}", i), "png", 3});
  }
  for (auto _ : state) {
    for (std::size_t call = 0; call < 1000; ++call) {
      // The calls go round the 64 slots: 1,000 = 15 × 64 + 40, so the first 40 are asked for 16
      // times and the other 24 are asked for 15 times.
      auto answer = pet_assets::cache_remote_pet_asset(cache, requests[call % requests.size()]);
      if (!answer) {
        state.SkipWithError(answer.error().message.c_str());
        return;
      }
      benchmark::DoNotOptimize(answer);
    }
  }
  // Counts single calls, so the items rate is per call although the time shown is for 1,000 of
  // them.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SkipPath1000Calls)->Unit(benchmark::kMillisecond);

void BM_Readiness512Requirements(benchmark::State& state) {
  CachedPet pet;
  pet_assets::asset_cache_readiness::Activity activity;
  std::vector<pet_assets::asset_cache_readiness::Requirement> requirements;
  for (int i = 0; i < 512; ++i) {
    // Half the images that are there, half videos that are not.
    if (i % 2 == 0) {
      // i is even here, so only the 32 even-numbered poses come up, each 8 times: i = 66 gives
      // pose-2 again, as i = 2 did.
      requirements.push_back({"pose_image", fmt::format("pose-{}", i % kSlots), 3});
    } else {
      // CachedPet writes no clips, so these 256 different names all stand for missing files.
      requirements.push_back({"transition_video", fmt::format("clip-{}", i), 1});
    }
  }
  for (auto _ : state) {
    auto statuses =
        pet_assets::get_pet_asset_readiness(pet.folders, activity, "pet-1", requirements);
    // The missing videos have to come back inside a successful answer; only a failure of the whole
    // call ends the run.
    if (!statuses) {
      state.SkipWithError(statuses.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(statuses);
  }
  // One item is one requirement, present or missing, so the rate can be compared if the number of
  // requirements changes; the 512 here and in the loop above have to agree.
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Readiness512Requirements)->Unit(benchmark::kMicrosecond);

} // namespace
