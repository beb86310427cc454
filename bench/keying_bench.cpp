// Keying green-screen clips through our code (program runner, the ffmpeg run, the alpha check of
// the written movie) against the same ffmpeg command spawned bare, to show what the wrapping
// costs. Two clips: a display video as the companions ship them (240x240, 2 s at 15 fps) and a
// 10-second 720p one at 30 fps; and a new pet's five display videos keyed one after the other,
// as the pet folder's lock runs them. Each run takes seconds: few iterations.
//
//   build-dir/bench/keying_bench

#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/keying/program_search.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace video_key = zorlan::pet_assets::video_key;

// Spawns `argv` with every standard stream on /dev/null and waits; true on exit code 0.
bool run_bare(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (std::string& a : argv) {
    pointers.push_back(a.data());
  }
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

enum Clip : int { kSmall = 0, kLarge = 1 };

// Pure green with a red box in the middle, H.264 as the green-screen downloads arrive.
constexpr std::array<const char*, 2> kClipSources = {
    "color=c=0x00FF00:s=240x240:d=2:r=15,drawbox=x=60:y=60:w=120:h=120:color=red:t=fill",
    "color=c=0x00FF00:s=1280x720:d=10:r=30,drawbox=x=320:y=180:w=640:h=360:color=red:t=fill",
};

// A scratch folder with both clips, made once for every benchmark.
struct Scratch {
  fs::path folder;
  std::array<fs::path, 2> clips;
  std::optional<fs::path> ffmpeg;
};

const Scratch& scratch() {
  static const Scratch made = [] {
    Scratch s;
    s.ffmpeg = video_key::find_program("ffmpeg", video_key::ProgramSearch::from_process());
    std::string pattern = (fs::temp_directory_path() / "keying-bench-XXXXXX").string();
    if (!s.ffmpeg || mkdtemp(pattern.data()) == nullptr) {
      s.ffmpeg.reset();
      return s;
    }
    s.folder = pattern;
    for (const int clip : {kSmall, kLarge}) {
      const auto index = static_cast<std::size_t>(clip);
      s.clips[index] = s.folder / ("clip-" + std::to_string(clip) + ".greenscreen.mp4");
      if (!run_bare({s.ffmpeg->native(), "-nostdin", "-y", "-f", "lavfi", "-i", kClipSources[index],
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", s.clips[index].native()})) {
        s.ffmpeg.reset();
      }
    }
    return s;
  }();
  return made;
}

void BM_KeyThroughOurCode(benchmark::State& state) {
  const Scratch& s = scratch();
  if (!s.ffmpeg) {
    state.SkipWithError("ffmpeg is not installed or could not make the clips");
    return;
  }
  const fs::path& clip = s.clips[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    std::optional<video_key::FfmpegFailureDiagnostic> diagnostic;
    const auto status =
        video_key::key_green_screen_with_diagnostics(clip, s.folder / "ours.mov", diagnostic);
    if (!status) {
      state.SkipWithError(status.error().c_str());
      return;
    }
  }
}
BENCHMARK(BM_KeyThroughOurCode)
    ->ArgName("large")
    ->Arg(kSmall)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KeyThroughOurCode)
    ->ArgName("large")
    ->Arg(kLarge)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A new pet's five display videos, each keyed to its own slot in the same folder.
void BM_KeyFiveSmallClipsInARow(benchmark::State& state) {
  const Scratch& s = scratch();
  if (!s.ffmpeg) {
    state.SkipWithError("ffmpeg is not installed or could not make the clips");
    return;
  }
  for (auto _ : state) {
    for (const char* slot : {"idle", "walk", "sit", "sleep", "happy"}) {
      std::optional<video_key::FfmpegFailureDiagnostic> diagnostic;
      const auto status = video_key::key_green_screen_with_diagnostics(
          s.clips[kSmall], s.folder / (std::string(slot) + ".mov"), diagnostic);
      if (!status) {
        state.SkipWithError(status.error().c_str());
        return;
      }
    }
  }
}
BENCHMARK(BM_KeyFiveSmallClipsInARow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameFfmpegCommandBare(benchmark::State& state) {
  const Scratch& s = scratch();
  if (!s.ffmpeg) {
    state.SkipWithError("ffmpeg is not installed or could not make the clips");
    return;
  }
  const fs::path& clip = s.clips[static_cast<std::size_t>(state.range(0))];
  // The very arguments our keying passes, without our process control and check around them.
  std::vector<std::string> arguments =
      video_key::keying_arguments("mp4", clip, s.folder / "bare.webm");
  arguments.insert(arguments.begin(), s.ffmpeg->native());
  for (auto _ : state) {
    if (!run_bare(arguments)) {
      state.SkipWithError("the bare ffmpeg command failed");
      return;
    }
  }
}
BENCHMARK(BM_SameFfmpegCommandBare)
    ->ArgName("large")
    ->Arg(kSmall)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SameFfmpegCommandBare)
    ->ArgName("large")
    ->Arg(kLarge)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!scratch().folder.empty()) {
    std::error_code ignored;
    fs::remove_all(scratch().folder, ignored);
  }
  return 0;
}
