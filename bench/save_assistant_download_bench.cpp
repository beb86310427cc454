// save_assistant_download on a 20 MiB body (about 27 MiB of Base64): the argument text read as
// the dispatcher reads it, the strict decoding, and the write through a synced temporary file.
// Goal: well under one second.

#include "core/base64.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/main_thread.h"
#include "device/assistant_download.h"
#include "platform/dialogs.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Always chooses the same file.
class ChosenFile final : public zorlan::platform::Dialogs {
public:
  explicit ChosenFile(fs::path path) : path_(std::move(path)) {}
  void choose_folder(FolderChosen done) override { done(std::nullopt); }
  // Ignores the suggested name and calls done before returning, so no window or user is needed and
  // the save can go on at once.
  void save_file(const std::string&, SaveChosen done) override {
    done(std::optional(SaveLocation{path_, {}}));
  }

private:
  fs::path path_;
};

void BM_SaveTwentyMebibytes(benchmark::State& state) {
  std::string bytes(20 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps the low byte. The shifted term changes every 128 bytes, so the data is not
    // one repeated block of 256: byte 0 is 0, while byte 256 is 2.
    bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
  }
  // Base64 needs no JSON escaping, so the text can be joined in directly. With padding, 20,971,520
  // bytes become 27,962,028 characters.
  const std::string body =
      R"({"name":"report.bin","dataBase64":")" + zorlan::core::encode_base64(bytes) + "\"}";
  const fs::path folder = fs::temp_directory_path() / "save-download-bench";
  fs::create_directories(folder);
  ChosenFile dialogs(folder / "report.bin");
  zorlan::core::ManualMainThread main;
  zorlan::core::InlineExecutor writer;
  for (auto _ : state) {
    auto parsed = zorlan::core::json::parse(body);
    if (!parsed) {
      state.SkipWithError("the arguments did not parse");
      break;
    }
    // Starts as a success holding no path. If the callback never ran, the check below would
    // therefore still report a failure.
    zorlan::core::Result<std::optional<std::string>> saved = std::optional<std::string>();
    // Both find results are dereferenced unchecked, which relies on body containing these two
    // keys; keep the names here and there the same.
    zorlan::device::save_assistant_download(
        &dialogs, main, writer, zorlan::core::json::read_string(*parsed->find("name")),
        zorlan::core::json::read_string(*parsed->find("dataBase64")),
        [&saved](zorlan::core::Result<std::optional<std::string>> result) {
          saved = std::move(result);
        });
    // Runs the work left for the main thread, so it must come before saved is read.
    main.run_pending();
    // The first test catches an error, the second a save that ended without a path.
    if (!saved || !*saved) {
      state.SkipWithError("the download was not saved");
      // Leaves by break and not return, so that the folder is still removed after the loop.
      break;
    }
  }
  // Counts the decoded bytes, not the longer Base64 text, so the rate is that of the saved file.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  fs::remove_all(folder);
}
BENCHMARK(BM_SaveTwentyMebibytes)->Unit(benchmark::kMillisecond);

// The pieces alone, to see where the time goes.
void BM_ReadArguments(benchmark::State& state) {
  const std::string body = R"({"name":"report.bin","dataBase64":")" +
                           zorlan::core::encode_base64(std::string(20 * 1024 * 1024, 'x')) + "\"}";
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorlan::core::json::parse(body));
  }
}
BENCHMARK(BM_ReadArguments)->Unit(benchmark::kMillisecond);

void BM_DecodeStrictly(benchmark::State& state) {
  // Encoded before the loop, so only the decoding is timed.
  const std::string text = zorlan::core::encode_base64(std::string(20 * 1024 * 1024, 'x'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorlan::device::decode_download_body(text));
  }
}
BENCHMARK(BM_DecodeStrictly)->Unit(benchmark::kMillisecond);

} // namespace
