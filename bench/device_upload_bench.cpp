// A 50 MiB upload through device_fs_upload to a loopback server that reads and drops the body,
// beside `curl --data-binary` of the same file to the same server. Goal: within 1.5× of curl,
// and memory of no more than about one copy of the file: the counters give the growth of the
// process's peak resident size and the bytes the sealed in-memory copy holds (shared memory,
// which resident size does not count until it is touched here).

#include "device/confinement.h"
#include "device/upload.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zorlan::device;

// Has to stay a multiple of 1 MiB, because Setup writes whole 1 MiB chunks; otherwise the file
// would be larger than the byte count given to the throughput figures.
constexpr std::size_t kFileBytes = 50 * 1024 * 1024;

// Answers every POST with a download token after reading and dropping its body.
class DrainServer {
public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back for
  // base(). Listening starts before the thread does, so a client that connects before the first
  // accept waits in the queue and is not refused.
  DrainServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag is set first, then shutdown wakes a thread blocked in accept4,
  // which gets an error and leaves serve(). Without that wake-up the join could wait for ever. The
  // thread has to be joined before the members it uses go away.
  ~DrainServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }

private:
  // Serves one connection at a time and one request on each, and returns once accept4 fails.
  void serve() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        return;
      }
      std::string head;
      std::vector<char> buffer(1 << 16);
      std::size_t body = 0;
      // npos means that the end of the headers has not been seen yet; after that it holds the body
      // length to wait for.
      std::size_t want = std::string::npos;
      for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
          break;
        }
        if (want == std::string::npos) {
          head.append(buffer.data(), static_cast<std::size_t>(got));
          // The search covers all the bytes gathered so far, so a blank line split between two
          // reads is still found.
          const std::size_t end = head.find("\r\n\r\n");
          if (end == std::string::npos) {
            continue;
          }
          const std::size_t at = head.find("Content-Length: ");
          // Skips the 16 characters of "Content-Length: "; stoul stops at the carriage return.
          // Without the header the body counts as empty.
          want = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
          // The read that completes the headers may already hold some body. With 1,000 bytes
          // gathered and the blank line at 196, 1,000 - 196 - 4 = 800 body bytes are counted.
          body = head.size() - end - 4;
        } else {
          body += static_cast<std::size_t>(got);
        }
        // Stops on the byte count, because a client that keeps its connection open for the reply
        // would never give the end of stream.
        if (body >= want) {
          break;
        }
      }
      const std::string reply = "{\"downloadTokens\":\"t\"}";
      const std::string response =
          fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      "{}\r\nConnection: close\r\n\r\n{}",
                      reply.size(), reply);
      (void)!::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The server member is already running when the constructor body writes the file. The stream
// closes as the constructor ends, so the file is complete before a benchmark can use it.
struct Setup {
  fs::path root;
  fs::path file;
  DrainServer server;
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "device-upload-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    file = root / "big.bin";
    std::ofstream out(file, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      // 131 is odd, so each run of 256 bytes holds every byte value once: 0, 131, 6, 137 and so
      // on.
      chunk[i] = static_cast<char>((i * 131) & 0xFF);
    }
    for (std::size_t written = 0; written < kFileBytes; written += chunk.size()) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
  }
  ~Setup() { fs::remove_all(root); }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The process's peak resident size in bytes.
double peak_rss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // The kernel gives this figure in kB: "VmHWM: 20480 kB" becomes 20480 × 1024 = 20,971,520
      // bytes. stod skips the leading blanks and stops at the unit.
      return std::stod(line.substr(6)) * 1024;
    }
  }
  return 0;
}

void BM_DeviceFsUpload(benchmark::State& state) {
  Setup& s = setup();
  const Confinement confinement({*folder_as_it_is(s.root)}, {});
  FsUploadArgs args;
  args.path = s.file.string();
  const UploadOptions options{s.server.base(), nullptr, std::chrono::seconds(60), {}};
  // Taken after setup(), so the memory used to write the file is already in the peak. The peak
  // does not fall when memory is freed, so the growth shows only what the uploads need beyond it
  // and may be 0.
  const double before = peak_rss();
  for (auto _ : state) {
    auto result = device_fs_upload(args, confinement, {"bench-bucket", "u1", "token"}, options);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFileBytes));
  state.counters["peak_rss_growth_MiB"] = (peak_rss() - before) / (1024.0 * 1024.0);
  // Worked out from the file size, 52,428,800 / 1,048,576 = 50, and not measured.
  state.counters["copy_MiB"] = static_cast<double>(kFileBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DeviceFsUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlDataBinary(benchmark::State& state) {
  Setup& s = setup();
  // The empty Expect header keeps curl from asking for a "100 Continue" and waiting for it before
  // it sends the body; DrainServer answers only after the body, so that wait would be added to the
  // time.
  const std::string command = fmt::format(
      "curl -s -o /dev/null -X POST -H 'Expect:' -H 'Content-Type: application/octet-stream' "
      "--data-binary @{} '{}/v0/b/bench-bucket/o?uploadType=media&name=x'",
      s.file.string(), s.server.base());
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFileBytes));
}
BENCHMARK(BM_CurlDataBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
