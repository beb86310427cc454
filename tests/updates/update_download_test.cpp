/*
 * Runs verified_payload against a scripted loopback server and checks the result, the progress
 * events, the requests sent and the files left in the cache entry. The Download fixture ties these
 * together: serve sets the answers, leave_partial prepares an interrupted download, and run signs
 * the current payload and collects the events. Tests that loop over cases clear the folder before
 * each one where leftovers would affect the next. The full-disk test does its download in a child
 * process and gets the outcome back through a pipe.
 */
#include "updates/update_download.h"

#include "support/loopback_http.h"
#include "support/temp_dir.h"
#include "updates/partial_metadata.h"
#include "updates/test_signing.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorlan::updates {
namespace {
namespace fs = std::filesystem;
using test::read_text;
using test::write_text;
using Phase = UpdateProgressEvent::Phase;

// The quotes belong to the entity tag, and If-Range must send them back unchanged.
const std::string kTag = "\"v1\"";

// The repeating alphabet makes misplaced bytes show: offset 1000 holds 'm' and offset 1001 'n', so
// a part joined one byte off no longer matches the signature.
std::string payload_of(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>('a' + i % 26);
  }
  return bytes;
}

// An answer written byte for byte, so a test can send what a broken server sends.
std::string raw(int status, std::string_view reason, std::string_view headers,
                std::string_view body) {
  // Each header passed in must bring its own line end, because the blank line that closes the head
  // follows directly. No Content-Length is added here, so a test can leave it out or state a false
  // one.
  return fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n{}\r\n{}", status, reason, headers,
                     body);
}

// `extra` replaces the default ETag line rather than adding to it, so an answer with other headers
// has no entity tag unless it names one.
std::string full(std::string_view body, std::string_view extra = "ETag: \"v1\"\r\n") {
  return raw(200, "OK", fmt::format("Content-Length: {}\r\n{}", body.size(), extra), body);
}

std::string rest_from(std::string_view payload, std::size_t start,
                      std::string_view tag = "\"v1\"") {
  // The end of a Content-Range is inclusive, hence the minus one: 5000 bytes from 1000 give a
  // length of 4000 and "bytes 1000-4999/5000".
  return raw(206, "Partial Content",
             fmt::format("Content-Length: {}\r\nContent-Range: bytes {}-{}/{}\r\nETag: {}\r\n",
                         payload.size() - start, start, payload.size() - 1, payload.size(), tag),
             payload.substr(start));
}

// `name` must be lower case, as it is looked up in a lower-case copy of the head. The copy has the
// same length, so the position found also fits the original, from which the value is taken with
// its case kept.
std::optional<std::string> request_header(const test::RecordedRequest& request,
                                          std::string_view name) {
  const std::string head = request.head;
  std::string lower_head;
  for (const char c : head) {
    // tolower is undefined for negative values, which a plain char can hold; hence the cast.
    lower_head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Starting at the line break keeps "range" from matching inside "If-Range".
  const std::string needle = "\r\n" + std::string(name) + ":";
  const auto at = lower_head.find(needle);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  const auto start = head.find_first_not_of(' ', at + needle.size());
  return head.substr(start, head.find("\r\n", start) - start);
}

// A server that gives the n-th request the n-th scripted answer (the last one thereafter),
// and a cache entry folder with the payload's signature.
struct Download : ::testing::Test {
  std::string payload = payload_of(5000);
  test::TestSigningKey key = test::TestSigningKey::generate();
  // Guards script and answered, which the server's handler and serve both use. The mutex and the
  // script stand before the server so that they outlive it.
  std::mutex mutex;
  // An empty optional stands for a request that gets no answer, as the time-out test needs.
  std::vector<std::optional<std::string>> script;
  test::LoopbackHttpServer server{[this](const test::RecordedRequest&) {
    std::lock_guard lock(mutex);
    // With two answers, requests get 0, 1, 1 and so on. With an empty script, size() - 1 wraps
    // round and at() throws, so serve must supply at least one answer before a request arrives.
    const std::size_t served = std::min(answered++, script.size() - 1);
    return script.at(served);
  }};
  std::size_t answered = 0;
  test::TempDir dir;
  // Only a path at first: a fresh download starts without the folder, and leave_partial creates it
  // when a test needs one.
  fs::path folder = dir / "entry";
  std::vector<UpdateProgressEvent> events;

  // Starts the count again for the new answers. The server's list of recorded requests is not
  // reset, so a test that serves several times must look at the right index.
  void serve(std::vector<std::optional<std::string>> answers) {
    std::lock_guard lock(mutex);
    script = std::move(answers);
    answered = 0;
  }

  PayloadSource source() const {
    PayloadSource s;
    s.url = server.url("/payload.tar.gz");
    s.transfer.allow_loopback_http = true;
    s.transfer.connect_timeout = std::chrono::seconds(5);
    // Short, so that the stall test ends soon, and well under the total limit, so that a stall is
    // what ends it.
    s.transfer.stall_timeout = std::chrono::seconds(1);
    s.transfer.total_timeout = std::chrono::seconds(20);
    return s;
  }

  core::Result<std::string> run(const PayloadSource& from) {
    events.clear();
    // The signature is made from `payload` at the time of the call, not from what the server
    // sends. A test can thus replace `payload` before running, or serve other bytes to get a
    // mismatch.
    return verified_payload(from, folder, key.signature_text(payload), key.public_key_text(),
                            [this](const UpdateProgressEvent& e) { events.push_back(e); });
  }
  core::Result<std::string> run() { return run(source()); }

  // A part of `size` bytes of the payload with its metadata, as an earlier call left them.
  void leave_partial(std::size_t size, PartialMetadata metadata) {
    fs::create_directories(folder);
    // A size of 0 still writes an empty part file.
    write_text(folder / kPayloadPart, payload.substr(0, size));
    write_text(folder / kPartialMetadata, write_partial_metadata(metadata));
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
      }
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Download, FreshDownloadReportsEachStepAndKeepsTheVerifiedPayload) {
  serve({full(payload)});
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, payload);
  EXPECT_EQ(files(), std::vector<std::string>{"payload.bin"});
  // The number of events in between depends on how the body arrives, so the checks below look at
  // the first two and the last two.
  ASSERT_GE(events.size(), 4U);
  // No total is known before the answer's headers; the next event has it from Content-Length.
  EXPECT_EQ(events[0], UpdateProgressEvent::downloading(0, std::nullopt));
  EXPECT_EQ(events[1], UpdateProgressEvent::downloading(0, 5000));
  EXPECT_EQ(events[events.size() - 2], UpdateProgressEvent::downloading(5000, 5000));
  EXPECT_EQ(events.back(), UpdateProgressEvent::of(Phase::Verifying));
  const auto request = server.requests().at(0);
  EXPECT_EQ(request_header(request, "accept-encoding"), "identity");
  EXPECT_FALSE(request_header(request, "range"));

  // Verified once, it is verified again without a request.
  ASSERT_TRUE(run());
  EXPECT_EQ(server.requests().size(), 1U);
  // run clears the events first, so this list belongs to the second call alone and shows no
  // download step.
  EXPECT_EQ(events, std::vector{UpdateProgressEvent::of(Phase::Verifying)});
}

TEST_F(Download, StartsAfreshWhenWhatIsOnDiskCannotBeResumed) {
  struct Case {
    std::string name;
    std::size_t part_size;
    PartialMetadata metadata;
  };
  // A range request needs a non-empty part smaller than the saved total, and an entity tag for
  // If-Range. Each row breaks one of these: a part of 4000 bytes with a total of 3000, for
  // instance, leaves nothing to ask for.
  const std::vector<Case> cases{
      {"metadata without a part", 0, {kTag, 5000}},
      {"a part as large as the total", 5000, {kTag, 5000}},
      {"a part larger than the total", 4000, {kTag, 3000}},
      {"no saved entity tag", 1000, {std::nullopt, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    leave_partial(c.part_size, c.metadata);
    // Earlier cases leave their requests in the server's list, so this count is the index of the
    // next one.
    const std::size_t before = server.requests().size();
    serve({full(payload)});
    ASSERT_TRUE(run());
    const auto request = server.requests().at(before);
    EXPECT_FALSE(request_header(request, "range"));
    EXPECT_FALSE(request_header(request, "if-range"));
    // The saved total of 5000 is dropped along with the part, so the first event has no total.
    EXPECT_EQ(events.at(0), UpdateProgressEvent::downloading(0, std::nullopt));
  }
}

TEST_F(Download, ResumesFromTheBytesOnDisk) {
  leave_partial(1000, {kTag, 5000});
  serve({rest_from(payload, 1000)});
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, payload);
  const auto request = server.requests().at(0);
  EXPECT_EQ(request_header(request, "range"), "bytes=1000-");
  EXPECT_EQ(request_header(request, "if-range"), kTag);
  // A fresh download cannot name the total in its first event, but a resume has it from the saved
  // metadata, so the first two events are equal.
  EXPECT_EQ(events.at(0), UpdateProgressEvent::downloading(1000, 5000));
  EXPECT_EQ(events.at(1), UpdateProgressEvent::downloading(1000, 5000));
}

TEST_F(Download, ServerAnswersToAResume) {
  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> answers;
    std::optional<std::string_view> error; // nothing: the payload verifies
    std::vector<std::string> files_after;
  };
  // The range declares 4000 bytes and the body has 4001. Content-Length is left out because an
  // HTTP client would stop at a stated 4000 and not see the extra byte.
  const std::string tail_one_over =
      raw(206, "Partial Content",
          "Content-Range: bytes 1000-4999/5000\r\nETag: \"v1\"\r\n", payload.substr(1000) + "!");
  // Answers that contradict the saved part remove it, so the next call starts afresh. A 404 says
  // nothing about the bytes on disk, so part and metadata stay for another try. A weak tag is
  // refused even with the same "v1", since weak tags do not promise identical bytes.
  const std::vector<Case> cases{
      {"a full answer refills the partial file", {full(payload)}, std::nullopt, {"payload.bin"}},
      {"416, then a fresh attempt",
       {raw(416, "Range Not Satisfiable", "Content-Length: 0\r\n", ""), full(payload)},
       std::nullopt,
       {"payload.bin"}},
      {"another entity tag", {rest_from(payload, 1000, "\"v2\"")},
       "Invalid updater Content-Range or ETag", {}},
      {"a weak entity tag", {rest_from(payload, 1000, "W/\"v1\"")},
       "Invalid updater Content-Range or ETag", {}},
      {"a range not to the end",
       {raw(206, "Partial Content",
            "Content-Length: 3000\r\nContent-Range: bytes 1000-3999/5000\r\nETag: \"v1\"\r\n",
            payload.substr(1000, 3000))},
       "Invalid updater Content-Range or ETag", {}},
      {"one byte more than the range", {tail_one_over}, "Updater response exceeds declared size",
       {}},
      {"a status of its own", {raw(404, "Not Found", "Content-Length: 0\r\n", "")},
       "Download request failed with status: 404 Not Found", {"partial.json", "payload.part"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    leave_partial(1000, {kTag, 5000});
    serve(c.answers);
    auto result = run();
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, payload);
      // The fresh part is reported from 0 again.
      EXPECT_NE(std::find(events.begin(), events.end(),
                          UpdateProgressEvent::downloading(0, 5000)),
                events.end());
    }
    EXPECT_EQ(files(), c.files_after);
  }
}

TEST_F(Download, RefusesWhatIsNotThePayloadAsSent) {
  struct Case {
    std::string name;
    std::string answer;
    std::optional<std::string_view> error;
  };
  // The encoding name is matched by case, so "IDENTITY" is refused. A 206 is refused without a
  // range request even when it covers bytes 0-4999 of 5000. The row without a Content-Length must
  // stay last, because the check after the loop reads the events of the final run.
  const std::vector<Case> cases{
      {"gzip", full(payload, "Content-Encoding: gzip\r\n"), "Unsupported updater content encoding"},
      {"IDENTITY", full(payload, "Content-Encoding: IDENTITY\r\n"),
       "Unsupported updater content encoding"},
      {"identity", full(payload, "Content-Encoding: identity\r\n"), std::nullopt},
      {"206 to a fresh request", rest_from(payload, 0), "Invalid updater Content-Range or ETag"},
      {"no Content-Length", raw(200, "OK", "ETag: \"v1\"\r\n", payload), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    serve({c.answer});
    auto result = run();
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_EQ(files(), std::vector<std::string>{});
    } else {
      ASSERT_TRUE(result) << result.error();
    }
  }
  // Without a Content-Length the total is unknown everywhere.
  EXPECT_EQ(events.at(1), UpdateProgressEvent::downloading(0, std::nullopt));
}

TEST_F(Download, ACutShortBodyResumesOnTheNextCall) {
  // The head promises 5000 bytes, but the connection closes after 3000.
  const std::string cut = raw(200, "OK", "Content-Length: 5000\r\nETag: \"v1\"\r\n",
                              std::string_view(payload).substr(0, 3000));
  serve({cut});
  auto first = run();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Incomplete updater download");
  // The tag and total from the first answer are saved beside the part; the second call builds its
  // range request from them.
  EXPECT_EQ(read_partial_metadata(read_text(folder / kPartialMetadata)),
            (PartialMetadata{kTag, 5000}));
  serve({rest_from(payload, 3000)});
  auto second = run();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, payload);
  const auto request = server.requests().back();
  EXPECT_EQ(request_header(request, "range"), "bytes=3000-");
  EXPECT_EQ(request_header(request, "if-range"), kTag);
}

TEST_F(Download, ABadSignatureDeletesThePayload) {
  // Also 5000 bytes long, so size checks pass and the signature has to catch the one differing
  // byte.
  serve({full(payload_of(4999) + "#")});
  auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Signature verification failed");
  EXPECT_EQ(files(), std::vector<std::string>{});
  // Had the bad payload stayed in the folder, this call could have found it there instead of
  // downloading again.
  serve({full(payload)});
  ASSERT_TRUE(run());
}

TEST_F(Download, EnforcesTheSizeLimit) {
  auto limited = source();
  limited.max_bytes = 4000;
  // The first answer declares 5000 bytes, over the limit of 4000. The second declares nothing, so
  // the excess shows only as the body arrives.
  for (const std::string& answer :
       {full(payload), raw(200, "OK", "ETag: \"v1\"\r\n", payload)}) {
    fs::remove_all(folder);
    serve({answer});
    auto result = run(limited);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Updater payload exceeds the size limit");
    EXPECT_EQ(files(), std::vector<std::string>{});
  }
}

TEST_F(Download, ReachesOnlyHttpsOrLoopbackWithoutCredentials) {
  serve({full(payload)});
  struct Case {
    std::string name;
    std::string url;
    bool allow_loopback;
    std::string_view error;
  };
  // The loopback addresses point at the running server, which would answer with a good payload, so
  // in those rows the address rule alone stands in the way.
  const std::vector<Case> cases{
      {"loopback http in a production build", server.url("/p"), false,
       "Updater URL must use https"},
      {"plain http elsewhere", "http://updates.example.invalid/p", true,
       "Updater URL must use https"},
      {"credentials", fmt::format("http://user:pw@127.0.0.1:{}/p", server.port()), true,
       "Updater URL must not hold credentials"},
      {"not a URL", "::", true, "Invalid updater URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto from = source();
    from.url = c.url;
    from.transfer.allow_loopback_http = c.allow_loopback;
    auto result = run(from);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // The refusals above must come before a connection is made, not after an answer.
  EXPECT_TRUE(server.requests().empty());

  // Redirects are followed only to allowed addresses.
  serve({raw(302, "Found", "Location: http://updates.example.invalid/p\r\nContent-Length: 0\r\n",
             "")});
  // The first address is allowed and the redirect target is not, so the rule has to be applied
  // again to the Location.
  EXPECT_EQ(run().error(), "Updater URL must use https");
  serve({raw(302, "Found",
             fmt::format("Location: {}\r\nContent-Length: 0\r\n", server.url("/moved")), ""),
         full(payload)});
  ASSERT_TRUE(run());
  EXPECT_EQ(server.requests().back().target, "/moved");
}

TEST_F(Download, TimesOutAgainstAStallingServer) {
  serve({std::nullopt});
  auto no_answer = source();
  // Lowered from 20 seconds so that a server that sends nothing ends the test quickly.
  no_answer.transfer.total_timeout = std::chrono::seconds(1);
  EXPECT_EQ(run(no_answer).error(), "Operation timed out");

  // Half a body, then silence: the wait for data ends it, and the bytes stay for a resume.
  fs::remove_all(folder);
  // If the connection closed after the half body, the error would be "Incomplete updater
  // download", as in the cut-short test, and no time-out would occur.
  server.keep_open_after_answer(true);
  serve({raw(200, "OK", "Content-Length: 5000\r\nETag: \"v1\"\r\n",
             std::string_view(payload).substr(0, 2500))});
  EXPECT_EQ(run().error(), "Operation timed out");
  EXPECT_EQ(fs::file_size(folder / kPayloadPart), 2500U);
}

// In a child with a mount namespace of its own (a user namespace too when not root), the
// cache entry lies on a tmpfs too small for the payload.
TEST_F(Download, AFullDiskFailsWithTheSystemsTextAndKeepsTheBytesReceived) {
  // 256 KiB against a tmpfs of 64 KiB, so the disk fills partway through the body. run signs this
  // new payload, which leaves the lack of space as the reason to fail.
  payload = payload_of(256 * 1024);
  serve({full(payload)});
  // The folder must exist before the fork, as the child mounts the tmpfs on it.
  fs::create_directories(folder);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Read before unshare: in a new user namespace the ids read as the overflow id until the maps
  // are written.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // The server's threads stay in the parent, and the child reaches them over loopback, since its
  // network namespace is not changed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The text goes out in one write call, as the kernel requires for the id maps.
    const auto write_file = [](const char* path, const std::string& text) {
      const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) ==
                                     static_cast<ssize_t>(text.size());
      if (fd >= 0) {
        ::close(fd);
      }
      return ok;
    };
    // Without root, a user namespace gives the right to mount. For uid 1000 the map "0 1000 1"
    // makes that one user id 0 inside. setgroups must be denied before an unprivileged process may
    // write gid_map.
    const bool isolated =
        uid == 0 ? ::unshare(CLONE_NEWNS) == 0
                 : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                       write_file("/proc/self/setgroups", "deny") &&
                       write_file("/proc/self/uid_map", fmt::format("0 {} 1", uid)) &&
                       write_file("/proc/self/gid_map", fmt::format("0 {} 1", gid));
    // Making the mounts private first keeps the tmpfs from spreading to the parent's namespace.
    // Exit code 77 tells the parent to skip, and _exit leaves without running the fixture's
    // destructors, which belong to the parent.
    if (!isolated || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    auto result = run();
    // A failed expectation in the child would not reach the parent's test result, so the outcome
    // travels as text. The files are checked here because the tmpfs is visible only in the child's
    // namespace.
    std::string report = result ? "ok" : result.error();
    report += fmt::format("|{}|{}", fs::exists(folder / kPayloadPart),
                          fs::exists(folder / kPartialMetadata));
    (void)!::write(pipe_fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  // read returns 0 once no write end is open, which is why the parent has closed its own copy
  // first.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  }
  // 28 is ENOSPC on Linux. Part and metadata both remain, so a later call has what it needs to
  // resume.
  EXPECT_EQ(report, "No space left on device (os error 28)|true|true");
}

} // namespace
} // namespace zorlan::updates
