// Keying a 10-second 720p green-screen clip through our code (program runner, ffmpeg keying,
// VP9-with-alpha export with its ffprobe checks) against the same two ffmpeg commands spawned
// bare, to show what the wrapping costs. Each run takes tens of seconds: one iteration each.
//
//   build-dir/bench/keying_bench

#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/keying/program_search.h"
#include "pet_assets/keying/vp9_alpha_exporter.h"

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

// A scratch folder with the green clip, made once for both benchmarks.
struct Scratch {
  fs::path folder;
  fs::path clip;
  std::optional<fs::path> ffmpeg;
};

const Scratch& scratch() {
  static const Scratch made = [] {
    Scratch s;
    s.ffmpeg = video_key::find_program("ffmpeg", video_key::ProgramSearch::from_process());
    std::string pattern = (fs::temp_directory_path() / "keying-bench-XXXXXX").string();
    if (s.ffmpeg && mkdtemp(pattern.data()) != nullptr) {
      s.folder = pattern;
      s.clip = s.folder / "clip.greenscreen.mp4";
      if (!run_bare({s.ffmpeg->native(), "-nostdin", "-y", "-f", "lavfi", "-i",
                     "color=c=0x00FF00:s=1280x720:d=10:r=30,"
                     "drawbox=x=320:y=180:w=640:h=360:color=red:t=fill",
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", s.clip.native()})) {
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
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  for (auto _ : state) {
    std::optional<video_key::FfmpegFailureDiagnostic> diagnostic;
    const auto status =
        video_key::key_green_screen_with_diagnostics(s.clip, s.folder / "ours.mov", diagnostic);
    if (!status) {
      state.SkipWithError(status.error().c_str());
      return;
    }
  }
}
BENCHMARK(BM_KeyThroughOurCode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameFfmpegPipelineBare(benchmark::State& state) {
  const Scratch& s = scratch();
  if (!s.ffmpeg) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  const fs::path prores = s.folder / "bare.prores.mov";
  for (auto _ : state) {
    // The very arguments our keying and export pass, without our process control around them.
    const auto with_program = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), s.ffmpeg->native());
      return arguments;
    };
    const bool ok = run_bare(with_program(video_key::keying_arguments("mp4", s.clip, prores))) &&
                    run_bare(with_program(
                        video_key::vp9_alpha_arguments("mov", prores, s.folder / "bare.mov")));
    if (!ok) {
      state.SkipWithError("the bare ffmpeg pipeline failed");
      return;
    }
  }
}
BENCHMARK(BM_SameFfmpegPipelineBare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
