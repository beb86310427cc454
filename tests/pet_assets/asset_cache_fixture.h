#pragma once

// What the download tests share: a loopback server serving named files, a policy that lets the
// test reach it, a recording event sink, a keyer that needs no ffmpeg, and an account stand-in.

#include "core/files.h"
#include "pet_assets/download_policy.h"
#include "pet_assets/remote_asset_cache.h"
#include "pet_assets/video_keyer.h"
#include "platform/event_emitter.h"
#include "support/loopback_http.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

// Answers GET {path} with the body stored for it (404 otherwise).
class AssetServer {
public:
  AssetServer()
      : server_([this](const RecordedRequest& request) -> std::optional<std::string> {
          // The hook is copied under the lock and called after the lock is released. It may
          // therefore call serve() or before_answer() on this same server, which would deadlock on
          // a plain mutex still held here.
          std::function<void()> before;
          std::optional<std::string> response;
          {
            std::lock_guard lock(mutex_);
            before = before_answer_;
            // Raw answers win over bodies stored for the same path. The response is settled before
            // the hook runs, so a path the hook changes is seen by later requests only.
            if (const auto found = raw_.find(request.target); found != raw_.end()) {
              response = found->second;
            } else if (const auto body = bodies_.find(request.target); body != bodies_.end()) {
              response = raw_response(200, "OK", body->second, "");
            } else {
              response = raw_response(404, "Not Found", "missing", "");
            }
          }
          if (before) {
            before();
          }
          return response;
        }) {}

  void serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
  }
  // The exact bytes to answer with (status line, headers and body).
  void serve_raw(const std::string& path, std::string response) {
    std::lock_guard lock(mutex_);
    raw_[path] = std::move(response);
  }
  // Runs on the server's thread before each answer goes out: the transfer is under way.
  void before_answer(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    before_answer_ = std::move(hook);
  }

  std::string url(std::string_view path) const { return server_.url(path); }
  std::string origin() const { return fmt::format("http://127.0.0.1:{}", server_.port()); }
  std::size_t request_count() const { return server_.requests().size(); }

  // Allows this server's origin only.
  pet_assets::DownloadPolicy policy() const {
    pet_assets::DownloadPolicy p;
    // Replaces the list of loopback origins and leaves the policy's other fields at their
    // defaults. A second server has another port and so is not covered.
    p.loopback_origins = {origin()};
    return p;
  }

private:
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::string> raw_;
  std::function<void()> before_answer_;
  // Declared last so that it starts after the mutex and the tables its handler uses, and is
  // destroyed before them.
  LoopbackHttpServer server_;
};

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class RecordingEvents final : public platform::EventEmitter {
public:
  core::Status emit_all(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::move(payload)});
    return {};
  }
  // The target is dropped, so the record does not tell a targeted event from one sent to all.
  core::Status emit_to(std::string_view, std::string_view event, std::string payload) override {
    return emit_all(event, std::move(payload));
  }
  // Returns a copy, so a test can walk it while more events arrive.
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// "keyed:" followed by the input's bytes, or the failure it was told to give.
class FakeKeyer final : public pet_assets::VideoKeyer {
public:
  // When set, key() returns this error together with the diagnostic and writes no output file.
  std::optional<std::string> fail_with;
  std::optional<pet_assets::video_key::FfmpegFailureDiagnostic> diagnostic;
  // Makes the run succeed but leave an output file of zero bytes.
  bool write_empty = false;
  int runs = 0;
  std::string last_input_bytes;

  pet_assets::video_key::KeyingOutcome key(const std::filesystem::path& input,
                                           const std::filesystem::path& output) override {
    // Counted before anything can fail, so failed runs are included.
    ++runs;
    auto bytes = core::read_file(input);
    // An input that cannot be read does not fail the run; the marker text ends up in the output
    // instead.
    last_input_bytes = bytes ? *bytes : "<unreadable>";
    if (fail_with) {
      return {core::err(*fail_with), diagnostic};
    }
    write_text(output, write_empty ? "" : "keyed:" + last_input_bytes);
    return {};
  }
};

// One account that the test may swap for another.
class FakeAccount final : public pet_assets::AccountPublication {
public:
  // Empty while no account is loaded. A test may set it directly before work starts; once other
  // threads are running, switch_to() is the way that takes the lock.
  std::optional<std::string> loaded_uid;
  std::vector<std::string> referenced_paths;
  std::vector<std::string> published_paths;
  bool active_pet_changes = false;
  int syncs = 0;

  core::Result<std::string> current_answer(const std::optional<std::string>& uid) override {
    std::lock_guard lock(mutex_);
    // Two empty optionals compare equal, so asking for no account while none is loaded is
    // answered, with "none" as the name.
    if (uid != loaded_uid) {
      return core::err("Pet cache account changed before the operation completed.");
    }
    // Doubled braces print as single ones: account "u1" with two published paths gives
    // {"account":"u1","published":2}.
    return fmt::format(R"({{"account":"{}","published":{}}})", loaded_uid.value_or("none"),
                       published_paths.size());
  }
  core::Result<bool> references(const std::optional<std::string>& uid, std::string_view,
                                std::string_view, std::string_view path) override {
    std::lock_guard lock(mutex_);
    return uid == loaded_uid && std::find(referenced_paths.begin(), referenced_paths.end(), path) !=
                                    referenced_paths.end();
  }
  core::Result<std::optional<Published>> publish(const std::optional<std::string>& uid,
                                                 std::string_view, std::string_view,
                                                 std::string_view, std::string_view path) override {
    std::lock_guard lock(mutex_);
    // A changed account is a success holding no value, not an error, and nothing is recorded.
    // Unlike current_answer(), this also turns down an empty uid when no account is loaded.
    if (!uid || uid != loaded_uid) {
      return std::optional<Published>();
    }
    published_paths.emplace_back(path);
    return std::optional<Published>(
        Published{fmt::format(R"({{"published":"{}"}})", path), active_pet_changes});
  }
  core::Status sync_pet_window_visibility() override {
    ++syncs;
    return {};
  }
  // Takes the lock, so it can be called from a server hook to change the account in the middle of
  // a transfer.
  void switch_to(std::optional<std::string> uid) {
    std::lock_guard lock(mutex_);
    loaded_uid = std::move(uid);
  }

private:
  std::mutex mutex_;
};

} // namespace zorlan::test
