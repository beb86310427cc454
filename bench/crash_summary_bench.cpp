// One start-up crash summary over a reports folder of 500 candidates whose newest is a 5 MiB
// ".ips" report with everything the summary needs in the last lines before the 64 KiB limit.

#include "diagnostics/crash_summary.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using zorlan::diagnostics::SystemTime;

// 499 of these are small ".crash" files and the last is the large ".ips" report, so the loop in
// ReportsFolder has to stop one short of this count.
constexpr std::size_t kCandidates = 500;
constexpr std::size_t kReadLimit = 64 * 1024;
constexpr std::size_t kNewestSize = 5 * 1024 * 1024;

// Writes the file, then sets its modification time to `age` before now. The unnamed stream is
// closed at the end of its statement, so the text is on file before the time is set; a stream
// still open could flush later and put the time back to the present.
void write_file(const fs::path& path, const std::string& text, std::chrono::seconds age) {
  std::ofstream(path, std::ios::binary) << text;
  const auto when = std::chrono::system_clock::now() - age;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
  // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
  // modification time in whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds.count()), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string newest_report() {
  const std::string header = R"({"app_name":"Corvelle","app_version":"3.1.0","bug_type":"309"})"
                             "\n{\n";
  const std::string summary =
      R"(  "exception" : {"codes":"0x1","type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},)"
      "\n"
      R"(  "termination" : {"namespace":"SIGNAL","indicator":"Segmentation fault: 11"},)"
      "\n"
      R"(  "threads" : [{"triggered":true,"frames":[{"symbol":"pet_render"}]}],)"
      "\n";
  const std::string filler = R"(  "usedImage" : {"size":4096,"base":12345678,"name":"libsample"},)"
                             "\n";
  std::string text = header;
  // Room for the summary is counted before each filler line, so the loop ends with less than one
  // filler line to spare and the summary lines finish just inside the first 65,536 bytes. Counting
  // only text and filler here would push the summary past the limit.
  while (text.size() + filler.size() + summary.size() <= kReadLimit) {
    text += filler;
  }
  text += summary;
  while (text.size() + filler.size() < kNewestSize) {
    text += filler;
  }
  return text + "}\n";
}

class ReportsFolder {
public:
  ReportsFolder() {
    std::string pattern = (fs::temp_directory_path() / "crash-summary-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path_ = pattern;
    // The ages run from 3,600 s for i = 0 to 4,098 s for i = 498, while the ".ips" file is 60 s
    // old. The newest file is therefore fixed by its time and not by the order of writing.
    for (std::size_t i = 0; i < kCandidates - 1; ++i) {
      write_file(path_ / fmt::format("Corvelle-{}.crash", i),
                 "Process: Corvelle [1]\nException Type: SIGSEGV\n",
                 std::chrono::seconds(3600 + static_cast<long>(i)));
    }
    write_file(path_ / "Corvelle-newest.ips", newest_report(), std::chrono::seconds(60));
  }
  ~ReportsFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

void BM_RecentCrashSummary(benchmark::State& state) {
  const ReportsFolder folder;
  for (auto _ : state) {
    const SystemTime now{std::chrono::system_clock::now().time_since_epoch()};
    auto summary =
        zorlan::diagnostics::recent_desktop_crash_summary(folder.path(), "Corvelle", now);
    // "pet_render" stands only in the newest report, so an answer taken from one of the ".crash"
    // files ends the run instead of being timed.
    if (!summary || summary->crashed_thread_frame != "pet_render") {
      state.SkipWithError("the newest report gave no summary");
      break;
    }
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_RecentCrashSummary)->Unit(benchmark::kMillisecond);

} // namespace
