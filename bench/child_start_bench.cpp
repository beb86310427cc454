// Starting a program from a process with a large heap: our start (clone sharing our memory, the
// death signal asked for in the child) against posix_spawn and a plain fork and exec, which copies
// the page tables of everything the process has touched. Each start runs /bin/true to its end.
//
//   build-dir/bench/child_start_bench

#include "core/child_process.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

char kProgram[] = "/bin/true";
char* kArgv[] = {kProgram, nullptr};

// A heap of `megabytes`, every page touched, as a running application has.
std::unique_ptr<char[]> touched_heap(std::int64_t megabytes) {
  const auto bytes = static_cast<std::size_t>(megabytes) << 20;
  auto heap = std::make_unique<char[]>(bytes);
  std::memset(heap.get(), 1, bytes);
  return heap;
}

bool reaped_with_success(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartChild(benchmark::State& state) {
  const auto heap = touched_heap(state.range(0));
  const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    pid_t pid = -1;
    if (zorlan::core::start_child(kProgram, kArgv, null_device, pid) != 0 ||
        !reaped_with_success(pid)) {
      state.SkipWithError("start_child failed");
      break;
    }
  }
  ::close(null_device);
}

void BM_PosixSpawn(benchmark::State& state) {
  const auto heap = touched_heap(state.range(0));
  for (auto _ : state) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, kProgram, nullptr, nullptr, kArgv, environ) != 0 ||
        !reaped_with_success(pid)) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
  }
}

void BM_ForkExec(benchmark::State& state) {
  const auto heap = touched_heap(state.range(0));
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execve(kProgram, kArgv, environ);
      ::_exit(127);
    }
    if (pid < 0 || !reaped_with_success(pid)) {
      state.SkipWithError("fork failed");
      break;
    }
  }
}

} // namespace

BENCHMARK(BM_StartChild)
    ->ArgName("heap_mb")
    ->Arg(0)
    ->Arg(170)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PosixSpawn)
    ->ArgName("heap_mb")
    ->Arg(0)
    ->Arg(170)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ForkExec)
    ->ArgName("heap_mb")
    ->Arg(0)
    ->Arg(170)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
