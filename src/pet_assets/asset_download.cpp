/*
 * Fetches a URL over HTTP or HTTPS with libcurl, into a temporary file or a string, under a policy
 * that limits addresses, time and size. Both forms fill a BodySink and hand it to transfer, which
 * makes one request per hop while write_body stores the bytes and records in the sink why it
 * stopped. transfer reads those records before libcurl's own result code, because the sink knows
 * the cause. The temporary file belongs to a PartialFile as soon as it exists, so it is deleted
 * unless move_to renames it.
 */
#include "pet_assets/asset_download.h"

#include "core/curl_perform.h"
#include "core/files.h"
#include "pet_assets/temporary_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <future>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

// The once_flag makes concurrent first downloads wait for one finished initialisation before any
// of them asks for a handle.
void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  // Forgets the descriptor even when ::close fails, so the destructor cannot close the same number
  // after it was given to another file. A second call returns 0.
  int close() {
    const int rc = fd_ < 0 ? 0 : ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  int fd_;
};

// Where the body goes: straight to the file, or to memory when there is no file; counted
// against the cap.
struct BodySink {
  int fd = -1;
  std::string* memory = nullptr;
  // transfer sets this for each hop; written never passes it, so the unsigned difference cap -
  // written cannot wrap.
  std::uint64_t cap = 0;
  std::uint64_t written = 0;
  bool over_cap = false;
  int write_errno = 0;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto& sink = *static_cast<BodySink*>(target);
  const std::size_t length = size * count;
  // With a cap of 1000 and 900 written, a chunk of 100 is taken and one of 101 is refused whole.
  if (length > sink.cap - sink.written) {
    sink.over_cap = true;
    return 0; // aborts the transfer
  }
  if (sink.memory != nullptr) {
    sink.memory->append(data, length);
    sink.written += length;
    return length;
  }
  std::size_t done = 0;
  // A write may take only part of the chunk or be interrupted by a signal, so it goes on from
  // `done` until the chunk is stored.
  while (done < length) {
    const ssize_t wrote = ::write(sink.fd, data + done, length - done);
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Saved at once, because later calls may overwrite errno before transfer looks at the cause.
      sink.write_errno = errno;
      return 0;
    }
    done += static_cast<std::size_t>(wrote);
  }
  sink.written += length;
  return length;
}

// Other 3xx answers, such as 300 or 304, end as Status failures in transfer.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

core::Unexpected<DownloadError> fail(DownloadFailure failure, std::string detail, int status = 0) {
  return core::err_with(DownloadError{failure, std::move(detail), status, false});
}

// libcurl may leave the buffer empty for an error; its general text for the code then stands in.
std::string curl_error_text(CURLcode code, const std::array<char, CURL_ERROR_SIZE>& buffer) {
  return buffer[0] != '\0' ? std::string(buffer.data()) : std::string(curl_easy_strerror(code));
}

// Runs the GET of `url` into `sink`, redirects followed by hand within the policy; the number
// of body bytes on success.
core::Result<void, DownloadError> transfer(const DownloadPolicy& policy, std::string_view url,
                                           BodySink& sink) {
  using Clock = std::chrono::steady_clock;
  ensure_curl_global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    return fail(DownloadFailure::Client, "libcurl could not create a transfer handle");
  }
  // One deadline covers all hops: with 60 s in total and 20 s spent on a redirect, the next
  // request gets 40 s.
  const Clock::time_point deadline = Clock::now() + policy.total_timeout;
  std::string current(url);
  // Counts the redirects already followed: with a limit of 2, the third redirect fails, after
  // three requests.
  for (int redirects = 0;; ++redirects) {
    if (auto refused = refuse_download_url(policy, current)) {
      return fail(DownloadFailure::Refused,
                  redirects == 0 ? *refused : fmt::format("redirect refused: {}", *refused));
    }
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Zero must stop here too, since libcurl takes a time-out of 0 as no limit.
    if (remaining.count() <= 0) {
      return fail(DownloadFailure::Send, "operation timed out");
    }
    // A redirect's body is not the asset: each hop starts the body afresh.
    if (sink.memory != nullptr) {
      sink.memory->clear();
    } else if (::ftruncate(sink.fd, 0) != 0 || ::lseek(sink.fd, 0, SEEK_SET) != 0) {
      return fail(DownloadFailure::Disk, core::os_error_text(errno));
    }
    sink.cap = policy.max_bytes;
    // Bytes of an earlier hop do not count against the cap. over_cap and write_errno need no
    // reset, since either one ends the transfer.
    sink.written = 0;
    std::array<char, CURL_ERROR_SIZE> error{};
    CURL* handle = curl.get();
    // Drops the previous hop's options, among them the pointer to its error buffer, which no
    // longer exists; the handle keeps its open connections.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());
    // Worker threads must not receive the signal libcurl would use for name-lookup time-outs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // If libcurl followed redirects itself, it would contact the next address before
    // refuse_download_url had seen it.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(policy.connect_timeout, remaining).count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, policy.low_speed_bytes_per_second);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(policy.low_speed_time.count()));
    // Turns away a body whose announced length is over the cap; write_body catches one that
    // announces no length.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(policy.max_bytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = core::perform_cancellable(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Tested first: when write_body refuses a chunk, libcurl reports a plain write error, which
    // the checks below would return as Read without over_cap.
    if (sink.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
      return core::err_with(DownloadError{
          DownloadFailure::Read,
          fmt::format("response body is larger than {} bytes", policy.max_bytes), 0, true});
    }
    // libcurl only says its write callback refused the data (CURLE_WRITE_ERROR); the errno
    // kept there says why, and that it was the disk, not the transfer.
    if (sink.write_errno != 0) {
      return fail(DownloadFailure::Disk, core::os_error_text(sink.write_errno));
    }
    const bool success_status = status >= 200 && status <= 299;
    // Without any status no answer arrived, which is Send; a 2xx answer cut off midway is Read;
    // any other answer keeps its status even if its body broke off.
    if (code != CURLE_OK) {
      if (status == 0) {
        return fail(DownloadFailure::Send, curl_error_text(code, error));
      }
      if (success_status) {
        return fail(DownloadFailure::Read, curl_error_text(code, error));
      }
      return fail(DownloadFailure::Status, {}, static_cast<int>(status));
    }
    if (policy.max_redirects > 0 && is_followed_redirect(status)) {
      char* location = nullptr;
      // libcurl gives the target as an absolute URL, also for a relative Location. The string
      // belongs to the handle, so it is copied into `current` before the next reset. Without a
      // Location it stays null and the 3xx becomes a Status failure.
      curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
      if (location != nullptr) {
        if (redirects >= policy.max_redirects) {
          return fail(DownloadFailure::Send, "too many redirects");
        }
        current = location;
        continue;
      }
    }
    if (!success_status) {
      return fail(DownloadFailure::Status, {}, static_cast<int>(status));
    }
    return {};
  }
}

} // namespace

// A moved-from path has no guaranteed content, so the source is emptied explicitly; otherwise its
// destructor could remove the file the new owner holds.
PartialFile::PartialFile(PartialFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PartialFile::~PartialFile() {
  if (!path_.empty()) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

// A failed rename keeps path_, so the destructor still removes the temporary file.
core::Status PartialFile::move_to(const fs::path& target) {
  std::error_code ec;
  fs::rename(path_, target, ec);
  if (ec) {
    return core::err(core::os_error_text(ec.value()));
  }
  path_.clear();
  return {};
}

core::Result<DownloadedFile, DownloadError> download_to_folder(const DownloadPolicy& policy,
                                                               std::string_view url,
                                                               const fs::path& folder,
                                                               std::string_view name_hint) {
  std::string name_template = download_partial_template(folder, name_hint);
  // mkostemp fills in the X's of name_template in place, so the file's path can be taken from it
  // only after this call.
  FileDescriptor fd(::mkostemp(name_template.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    return fail(DownloadFailure::Disk, core::os_error_text(errno));
  }
  PartialFile partial{fs::path(name_template)};

  BodySink sink{fd.get(), nullptr};
  if (auto done = transfer(policy, url, sink); !done) {
    return core::err_with(std::move(done).error());
  }
  // Some file systems report a failed write-back only here (a full quota over NFS).
  if (fd.close() != 0) {
    return fail(DownloadFailure::Disk, core::os_error_text(errno));
  }
  return DownloadedFile{std::move(partial), sink.written};
}

core::Result<std::string, DownloadError> download_to_memory(const DownloadPolicy& policy,
                                                            std::string_view url) {
  std::string body;
  BodySink sink{-1, &body};
  if (auto done = transfer(policy, url, sink); !done) {
    return core::err_with(std::move(done).error());
  }
  return body;
}

core::Result<DownloadedFile, DownloadError>
download_on(core::Executor* pool, const DownloadPolicy& policy, std::string_view url,
            const fs::path& folder, std::string_view name_hint) {
  if (pool == nullptr) {
    return download_to_folder(policy, url, folder, name_hint);
  }
  using Outcome = core::Result<DownloadedFile, DownloadError>;
  // A promise can only be moved; holding it through a shared_ptr keeps the lambda copyable.
  auto done = std::make_shared<std::promise<Outcome>>();
  auto outcome = done->get_future();
  // The views are copied into strings for the job, while policy may go by reference because the
  // caller waits in get() below until the outcome is set.
  pool->post([done, &policy, url = std::string(url), folder, hint = std::string(name_hint)] {
    done->set_value(download_to_folder(policy, url, folder, hint));
  });
  return outcome.get();
}

} // namespace zorlan::pet_assets
