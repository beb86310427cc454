// The updater's verification of a 100 MiB payload with each minisign algorithm, its download
// and verification from a loopback server beside the curl program fetching the same bytes, and
// the unpacking of an application-sized archive from memory beside the tar program unpacking
// the same file. Compare the pairs' times; nothing is asserted.

#include "support/loopback_http.h"
#include "support/temp_dir.h"
#include "updates/minisign.h"
#include "updates/update_download.h"
#include "updates/test_archives.h"
#include "updates/test_signing.h"
#include "updates/update_extract.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <cstring>
#include <random>

namespace {
namespace fs = std::filesystem;

const std::string& payload() {
  static const std::string bytes = [] {
    std::string out(100 * 1024 * 1024, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
      const auto word = random();
      std::memcpy(out.data() + i, &word, 8);
    }
    return out;
  }();
  return bytes;
}

void verify_with(benchmark::State& state, bool prehashed) {
  const auto key = zorlan::test::TestSigningKey::generate();
  const std::string signature = key.signature_text(payload(), prehashed);
  const std::string public_key = key.public_key_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorlan::updates::verify(payload(), signature, public_key));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload().size()));
}

void BM_VerifyPrehashed(benchmark::State& state) { verify_with(state, true); }
void BM_VerifyLegacy(benchmark::State& state) { verify_with(state, false); }
BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond);

// The 100 MiB payload on loopback, answered whole to every request.
zorlan::test::LoopbackHttpServer& payload_server() {
  static zorlan::test::LoopbackHttpServer server(
      [](const zorlan::test::RecordedRequest&) -> std::optional<std::string> {
        return fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: {}\r\n"
                           "ETag: \"b1\"\r\n\r\n",
                           payload().size()) +
               payload();
      });
  return server;
}

// Into a fresh cache entry each time: the whole download, then the prehashed check.
void BM_DownloadAndVerify(benchmark::State& state) {
  const auto key = zorlan::test::TestSigningKey::generate();
  const std::string signature = key.signature_text(payload());
  const std::string public_key = key.public_key_text();
  zorlan::updates::PayloadSource source;
  source.transfer.user_agent = "Corvelle-Updater/bench";
  source.transfer.allow_loopback_http = true;
  source.url = payload_server().url("/payload.tar.gz");
  for (auto _ : state) {
    zorlan::test::TempDir dir;
    auto verified = zorlan::updates::verified_payload(
        source, dir / "entry", signature, public_key,
        [](const zorlan::updates::UpdateProgressEvent&) {});
    if (!verified) {
      state.SkipWithError(verified.error().c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload().size()));
}

void BM_CurlProgram(benchmark::State& state) {
  const std::string url = payload_server().url("/payload.tar.gz");
  for (auto _ : state) {
    zorlan::test::TempDir dir;
    const auto command = fmt::format("curl -s --noproxy '*' -o '{}' '{}'",
                                     (dir / "payload").string(), url);
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload().size()));
}
BENCHMARK(BM_DownloadAndVerify)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// About the size of the application folder: 200 files of 256 KiB, half compressible.
const std::string& archive() {
  static const std::string bytes = [] {
    auto entries = zorlan::test::app_folder_entries("corvelle", "3.1.2");
    std::mt19937 random(3);
    for (int i = 0; i < 200; ++i) {
      std::string content(256 * 1024, static_cast<char>('a' + i % 26));
      if (i % 2 == 0) {
        for (char& c : content) {
          c = static_cast<char>(random());
        }
      }
      entries.push_back({fmt::format("corvelle/resources/file{}", i),
                         zorlan::test::ArchiveEntry::Kind::File, 0644, std::move(content)});
    }
    return zorlan::test::make_tar_gz(entries);
  }();
  return bytes;
}

void BM_ExtractFromMemory(benchmark::State& state) {
  // Made before the timed loop: building the archive (random bytes, deflate) takes longer than
  // unpacking it, and a first iteration that built it would be counted as extraction.
  const std::string& payload = archive();
  for (auto _ : state) {
    zorlan::test::TempDir dir;
    benchmark::DoNotOptimize(zorlan::updates::extract(payload, dir.path()));
  }
}

void BM_TarProgram(benchmark::State& state) {
  zorlan::test::TempDir source;
  zorlan::test::write_text(source / "payload.tar.gz", archive());
  for (auto _ : state) {
    zorlan::test::TempDir dir;
    const auto command = fmt::format("tar -xzf '{}' -C '{}'", (source / "payload.tar.gz").string(),
                                     dir.path().string());
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
}
// Wall time: the extraction runs on a thread of its own and tar in processes of its own, so
// this thread's processor time says nothing of either.
BENCHMARK(BM_ExtractFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
