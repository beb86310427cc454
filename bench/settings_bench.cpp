// Reading, validating and writing a settings file with 50 local pets, 50 account pets and
// 50 overrides: the work of every settings change and of start-up.

#include "app/settings_json.h"
#include "app/settings_validation.h"
#include "core/files.h"
#include "core/json.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>

namespace {

using zorlan::app::Settings;

// Builds the settings that every benchmark here starts from. They go through the validator before
// they are returned, so the benchmarks work on its result and not on the raw records made in the
// loop.
Settings large_settings() {
  Settings s;
  for (int i = 0; i < 50; ++i) {
    zorlan::pets::PetProfile pet;
    pet.id = fmt::format("pet-{}", i);
    pet.name = fmt::format("Pet number {}", i);
    pet.species = i % 2 == 0 ? "cat" : "dog";
    // Eight photos and eight images for each pet give 400 paths of each kind over the 50 pets,
    // which makes up much of the file's text.
    for (int k = 0; k < 8; ++k) {
      pet.source_photo_paths.push_back(fmt::format("/home/user/Pictures/pet-{}/{}.jpg", i, k));
      pet.generated_image_paths.push_back(fmt::format("/data/pets/pet-{}/pose-{}.png", i, k));
    }
    s.pets.push_back(pet);

    zorlan::pets::CachedServerPet server;
    server.server_id = fmt::format("server-{}", i);
    server.name = fmt::format("Account pet {}", i);
    server.updated_at = "2026-01-02T03:04:05Z";
    server.reference_image_urls = {"https://example.invalid/a.png",
                                   "https://example.invalid/b.png"};
    s.user_pets.push_back(server);

    zorlan::pets::UserPetOverride edits;
    edits.generated_video_paths = {fmt::format("/data/pets/server-{}/idle.webm", i)};
    // The key is the id of the account pet made in the same pass, so each override belongs to an
    // existing pet. The ids differ, so emplace, which leaves an existing key alone, adds one entry
    // every time.
    s.user_pet_overrides.emplace(server.server_id, edits);
  }
  // Names one of the local pets made above; it has to stay within pet-0 to pet-49 if the count
  // changes.
  s.active_pet_id = "pet-7";
  return zorlan::app::validate_settings(s);
}

void BM_ReadSettingsFile(benchmark::State& state) {
  // Built and serialised before the loop, so only the reading is timed.
  const std::string text = zorlan::app::serialize_settings_file(large_settings());
  for (auto _ : state) {
    auto read = zorlan::app::parse_settings(text);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  // The file's size, to compare with its read limit (core/state_file_limits.h).
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadSettingsFile);

// The strict reader alone, to tell parsing from record reading.
void BM_ParseSettingsJson(benchmark::State& state) {
  // The same settings are serialised as in the benchmark above, so the difference between the two
  // times is the cost of turning parsed JSON into settings.
  const std::string text = zorlan::app::serialize_settings_file(large_settings());
  for (auto _ : state) {
    auto parsed = zorlan::core::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseSettingsJson);

// The input has already been through the validator once and is const, so each iteration repeats
// the same work on the same values.
void BM_ValidateSettings(benchmark::State& state) {
  const Settings settings = large_settings();
  for (auto _ : state) {
    Settings validated = zorlan::app::validate_settings(settings);
    benchmark::DoNotOptimize(validated);
  }
}
BENCHMARK(BM_ValidateSettings);

void BM_SerializeSettingsFile(benchmark::State& state) {
  const Settings settings = large_settings();
  for (auto _ : state) {
    std::string bytes = zorlan::app::serialize_settings_file(settings);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SerializeSettingsFile);

// Uses the same settings as the file serialisation above, so the two times can be compared
// directly.
void BM_InterfaceView(benchmark::State& state) {
  const Settings settings = large_settings();
  for (auto _ : state) {
    std::string view = zorlan::app::settings_view_json(settings);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_InterfaceView);

// The whole durable write, syncs included: dominated by the file system, not by our code.
void BM_WriteSettingsFileDurably(benchmark::State& state) {
  const std::string bytes = zorlan::app::serialize_settings_file(large_settings());
  const auto folder = std::filesystem::temp_directory_path() / "zorlan-settings-bench";
  for (auto _ : state) {
    // Nothing here creates the folder, so the benchmark relies on atomic_write to make it when it
    // is absent. The text is ready beforehand, and from the second iteration on the write replaces
    // the file left by the one before.
    auto written = zorlan::core::atomic_write(folder / "settings.json", bytes);
    if (!written) {
      state.SkipWithError(written.error().c_str());
      // A break and not a return, so that the folder is removed after a failed write too.
      break;
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteSettingsFileDurably)->Unit(benchmark::kMicrosecond);

} // namespace
