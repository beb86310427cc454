// The file tools on a warm tree of 100,000 small text files in about 1,000 folders, each beside
// the GNU tool that does the same walk: list against find -printf, find against find -name, grep
// against grep -rF. The tools are measured as their command handlers run them, answer JSON
// included. Goal: each within 1.5× of its GNU counterpart.

#include "device/confinement.h"
#include "device/read_tools.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zorlan::device;

// 10 × 100 folders with 100 files each give the 100,000 files; with the "d" level counted there
// are 1,010 folders below the tree's top.
constexpr int kTop = 10;
constexpr int kPerTop = 100;
constexpr int kFilesPerFolder = 100;
constexpr const char* kNeedle = "needle-7f3a";

// Builds the whole tree in its constructor and deletes it in its destructor. Searches run on
// `tree`, while big.txt lies beside it in `home`, so the 8 MiB file adds nothing to the list, find
// and grep times.
struct Tree {
  fs::path root;
  fs::path home;
  fs::path tree;
  fs::path big;

  Tree() {
    char pattern[] = "/tmp/device-fs-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    home = root / "home";
    tree = home / "tree";
    for (int top = 0; top < kTop; ++top) {
      for (int sub = 0; sub < kPerTop; ++sub) {
        const fs::path folder = tree / fmt::format("d{}", top) / fmt::format("s{}", sub);
        fs::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
          // Files 0, 10, ... 90 of each folder end in .md, which makes 10 per folder and 10,000 in
          // the tree.
          const bool md = f % 10 == 0;
          std::ofstream out(folder / fmt::format("f{}.{}", f, md ? "md" : "txt"));
          out << "line one of a small text file\nsecond line\n";
          // Only f42.txt in s0, s10, ... s90 gets the needle: 10 files under each of the 10 top
          // folders, so 100 matching lines in 100,000 files. Grep has to read nearly everything to
          // find little.
          if (f == 42 && sub % 10 == 0) {
            out << "the " << kNeedle << " is here\n";
          }
        }
      }
    }
    big = home / "big.txt";
    std::ofstream out(big);
    // 127 characters and a newline make 128 bytes, and 65,536 such lines make exactly 8,388,608
    // bytes, the size that BM_Read8MiB asks for and counts. Change one of them and the other has
    // to follow.
    const std::string line(127, 'x');
    for (int i = 0; i < 65536; ++i) {
      out << line << '\n';
    }
    ::setenv("HOME", home.c_str(), 1);
  }
  ~Tree() { fs::remove_all(root); }
};

// The tree is built on the first call and shared by all benchmarks here, then removed when the
// process ends. Each benchmark calls this before its timed loop starts, so whichever runs first
// does not count the building in its time.
Tree& tree() {
  static Tree t;
  return t;
}

// What a handler builds for each call: the stored grant and the application's own folders.
Confinement confinement() {
  // The benchmarks call this inside their timed loops, so resolving the home folder is part of
  // each measured call.
  return Confinement({*folder_as_it_is(tree().home)}, {tree().root / "app-config"});
}

// Each iteration starts a shell that runs the tool, so the shell's start is in the measured time
// as well. A status other than 0 ends the benchmark; grep gives 1 when nothing matches, so a tree
// without the needle would be reported as a failure.
void run_shell(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (std::system((command + " > /dev/null").c_str()) != 0) {
      state.SkipWithError("the GNU tool failed");
      return;
    }
  }
}

void BM_ListRecursive(benchmark::State& state) {
  FsListArgs args{tree().tree.string(), true, false, 1'000'000};
  for (auto _ : state) {
    auto r = device_fs_list(args, confinement());
    benchmark::DoNotOptimize(r);
  }
}
void BM_GnuFindPrintf(benchmark::State& state) {
  // Size and modification time make find look up each entry's metadata and not just its name. The
  // doubled backslash leaves \n for find itself to turn into a line end.
  run_shell(state, fmt::format("find '{}' -printf '%y %s %T@ %p\\n'", tree().tree.string()));
}

void BM_FindMarkdown(benchmark::State& state) {
  FsFindArgs args{tree().tree.string(), "*.md", 5000, false};
  for (auto _ : state) {
    auto r = device_fs_find(args, confinement());
    benchmark::DoNotOptimize(r);
  }
}
void BM_GnuFindName(benchmark::State& state) {
  run_shell(state, fmt::format("find '{}' -name '*.md'", tree().tree.string()));
}

void BM_GrepNeedle(benchmark::State& state) {
  FsGrepArgs args{tree().tree.string(), kNeedle, std::nullopt, 2000, false};
  for (auto _ : state) {
    auto r = device_fs_grep(args, confinement());
    benchmark::DoNotOptimize(r);
  }
}
void BM_GnuGrep(benchmark::State& state) {
  run_shell(state, fmt::format("grep -rF '{}' '{}'", kNeedle, tree().tree.string()));
}

void BM_Read8MiB(benchmark::State& state) {
  FsReadArgs args{tree().big.string(), 8388608};
  for (auto _ : state) {
    auto r = device_fs_read(args, confinement());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8388608);
}

// Real time matters for the GNU rows: their work is done in child processes, whose processor time
// is not counted as this process's own. The other rows use it too, so that the pairs can be
// compared.
BENCHMARK(BM_ListRecursive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuFindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindMarkdown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuFindName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepNeedle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuGrep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
