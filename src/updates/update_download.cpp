/*
 * Downloads a payload into a cache folder, resuming earlier bytes where possible, and hands it out
 * only after its signature verifies. verified_payload uses an already verified file or calls
 * download, which decides between resuming and starting over and runs one Attempt per request.
 * Within an Attempt, fetch drives on_head and then on_chunk, which share the open file, the byte
 * count and the error. The two partial files carry state between calls, so the order in which they
 * are written and deleted matters.
 */
#include "updates/update_download.h"

#include "core/files.h"
#include "updates/minisign.h"
#include "updates/partial_metadata.h"
#include "updates/payload_ranges.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::updates {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRangeRetryExhausted = "Updater range retry exhausted";
constexpr std::string_view kUnsupportedEncoding = "Unsupported updater content encoding";
constexpr std::string_view kInvalidRange = "Invalid updater Content-Range or ETag";
constexpr std::string_view kExceedsDeclaredSize = "Updater response exceeds declared size";
constexpr std::string_view kIncomplete = "Incomplete updater download";
constexpr std::string_view kOverLimit = "Updater payload exceeds the size limit";
// "partial.json" is two short fields; a longer file is not one.
constexpr std::size_t kMetadataLimit = 64 * 1024;

// Owns one file descriptor, with -1 for none. reset closes the old one before keeping the new one;
// copying is off because two owners would close the same number twice.
class Descriptor {
public:
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(-1); }
  void reset(int fd) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }
  int get() const { return fd_; }

private:
  int fd_ = -1;
};

core::Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the data: if 4 of 10 bytes are written, the loop goes round
    // again with the other 6.
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) {
        continue;
      }
      return core::err(core::os_error_text(errno));
    }
    // A zero return sets no errno, so EIO is reported instead of looping forever.
    if (wrote == 0) {
      return core::err(core::os_error_text(EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

core::Status write_metadata(const fs::path& path, const PartialMetadata& metadata) {
  Descriptor fd;
  fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    return core::err(core::os_error_text(errno));
  }
  return write_all(fd.get(), write_partial_metadata(metadata));
}

// A missing, oversized or malformed file all give nothing, which makes download start from the
// beginning.
std::optional<PartialMetadata> saved_metadata(const fs::path& folder) {
  auto text = core::read_file(folder / kPartialMetadata, kMetadataLimit);
  if (!text) {
    return std::nullopt;
  }
  return read_partial_metadata(*text);
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  // A missing file and an empty one look alike, which suits download: neither has bytes to resume
  // from.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// Stricter than the numbers in Content-Range, as a plus sign is refused. No value means the length
// is unknown, not that the response is bad.
std::optional<std::uint64_t> decimal_header(std::optional<std::string_view> value) {
  if (!value || value->empty()) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
  if (ec != std::errc{} || end != value->data() + value->size()) {
    return std::nullopt;
  }
  return number;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Pins the sum at the maximum, since a wrapped one would look small and pass the size checks.
  // With a at the maximum minus 1 and b at 5, 5 exceeds the remaining 1, so the maximum is
  // returned.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                          : a + b;
}

// One attempt's request and what came of it.
class Attempt {
public:
  Attempt(const PayloadSource& source, const fs::path& folder, const UpdateProgress& progress,
          std::uint64_t resume_point, std::optional<PartialMetadata> saved)
      : source_(source), folder_(folder), progress_(progress), resume_point_(resume_point),
        saved_(std::move(saved)) {}

  enum class Outcome : std::uint8_t { Complete, RetryFresh, Failed };

  Outcome run() {
    std::vector<core::HttpHeader> headers = source_.headers;
    // Resume offsets and totals count the payload's own bytes, which a compressed body would not
    // match.
    headers.push_back({"Accept-Encoding", "identity"});
    if (resume_point_ != 0) {
      headers.push_back({"Range", fmt::format("bytes={}-", resume_point_)});
      // A nonzero resume point implies a saved tag; download guarantees it. If the tag no longer
      // matches, the server answers 200 with the whole file, and on_head then overwrites the old
      // bytes.
      headers.push_back({"If-Range", *saved_->etag});
    }
    TransferReceiver receiver{[this](const TransferHead& head) { return on_head(head); },
                              [this](std::string_view chunk) { return on_chunk(chunk); }};
    auto fetched = fetch(source_.transfer, source_.url, headers, receiver);
    // The flags set by the callbacks are looked at before fetch's own result, so the reason a
    // callback stopped the transfer is the one that counts.
    if (retry_) {
      return Outcome::RetryFresh;
    }
    if (error_) {
      return Outcome::Failed;
    }
    if (!fetched) {
      // Writes go straight to the descriptor: there is nothing buffered to flush.
      error_ = network_error(fetched.error());
      return Outcome::Failed;
    }
    // The sync comes before success is reported, so a failure here fails the attempt even when
    // each write succeeded.
    if (core::sync_retrying(part_.get()) != 0) {
      error_ = core::os_error_text(errno);
      return Outcome::Failed;
    }
    // Catches a body that ended early. When no total was declared this cannot be checked, and the
    // signature has to reveal a short file.
    if (total_ && downloaded_ != *total_) {
      error_ = std::string(kIncomplete);
      return Outcome::Failed;
    }
    return Outcome::Complete;
  }

  // Valid only after run returned Failed; otherwise the optional is empty.
  const std::string& error() const { return *error_; }

private:
  // Returns false so that a callback can stop the transfer and record the reason in one statement.
  // With discard the partial files go too; without it they stay, and a later call can resume from
  // them.
  bool fail(std::string text, bool discard) {
    if (discard) {
      part_.reset(-1);
      discard_partial(folder_);
    }
    error_ = std::move(text);
    return false;
  }

  bool on_head(const TransferHead& head) {
    const bool resuming = resume_point_ != 0;
    // The server cannot serve the range, so the partial files are dropped and download makes
    // another pass. No error is recorded.
    if (head.status == 416 && resuming) {
      discard_partial(folder_);
      retry_ = true;
      return false;
    }
    // The files are kept here: a passing 503 does not cost the bytes already downloaded.
    if (head.status != 200 && head.status != 206) {
      return fail(
          fmt::format("Download request failed with status: {}", core::status_text(head.status)),
          false);
    }
    if (const auto encoding = head.header("Content-Encoding"); encoding && *encoding != "identity") {
      return fail(std::string(kUnsupportedEncoding), true);
    }
    const auto etag = strong_etag(head.header("ETag"));
    const auto content_length = decimal_header(head.header("Content-Length"));
    if (head.status == 206) {
      const auto range_text = head.header("Content-Range");
      const auto range =
          range_text && is_visible_ascii(*range_text) ? content_range(*range_text) : std::nullopt;
      // An empty saved_ means no range was requested, so a 206 is refused then as well.
      if (!range || !saved_ ||
          !partial_answer_acceptable(PartialAnswer{resume_point_, saved_->etag, saved_->total,
                                                   *range, content_length, etag})) {
        return fail(std::string(kInvalidRange), true);
      }
      total_ = range->total;
    } else {
      // A 200 carries the whole payload even when a range was requested, so its Content-Length is
      // the total.
      total_ = content_length;
    }
    if (total_ && *total_ > source_.max_bytes) {
      return fail(std::string(kOverLimit), true);
    }
    const bool append = head.status == 206;
    // A 206 appends after the existing bytes; a 200 empties the file first, or old bytes could
    // remain behind the new ones.
    part_.reset(::open((folder_ / kPayloadPart).c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
    if (part_.get() < 0) {
      return fail(core::os_error_text(errno), false);
    }
    // Written before the first chunk, so an interrupted transfer leaves the tag its bytes belong
    // to. Without a strong tag the record still exists, but download will not resume from it.
    if (auto written = write_metadata(folder_ / kPartialMetadata, PartialMetadata{etag, total_});
        !written) {
      return fail(written.error(), false);
    }
    downloaded_ = append ? resume_point_ : 0;
    progress_(UpdateProgressEvent::downloading(downloaded_, total_));
    return true;
  }

  bool on_chunk(std::string_view chunk) {
    // Both limits are tested before writing, so an oversized chunk never reaches the file. The
    // second one matters when no total was declared.
    const std::uint64_t after = saturating_add(downloaded_, chunk.size());
    if (total_ && after > *total_) {
      return fail(std::string(kExceedsDeclaredSize), true);
    }
    if (after > source_.max_bytes) {
      return fail(std::string(kOverLimit), true);
    }
    // Part of the chunk may already be on disk after a failure. That does no harm to a resume,
    // which takes its starting point from the file's size and not from downloaded_.
    if (auto written = write_all(part_.get(), chunk); !written) {
      return fail(written.error(), false);
    }
    downloaded_ = after;
    progress_(UpdateProgressEvent::downloading(downloaded_, total_));
    return true;
  }

  // These three are borrowed from download's caller and must outlive the attempt.
  const PayloadSource& source_;
  const fs::path& folder_;
  const UpdateProgress& progress_;
  std::uint64_t resume_point_;
  std::optional<PartialMetadata> saved_;
  Descriptor part_;
  std::optional<std::uint64_t> total_;
  std::uint64_t downloaded_ = 0;
  bool retry_ = false;
  std::optional<std::string> error_;
};

} // namespace

void discard_partial(const fs::path& folder) {
  std::error_code ignored;
  // The record goes first: if the process stops between the two, the leftover bytes have no tag
  // and are not resumed.
  fs::remove(folder / kPartialMetadata, ignored);
  fs::remove(folder / kPayloadPart, ignored);
}

core::Status download(const PayloadSource& source, const fs::path& folder,
                      const UpdateProgress& progress) {
  constexpr int kAttempts = 2;
  for (int attempt = 1;; ++attempt) {
    auto saved = saved_metadata(folder);
    const std::uint64_t size = file_size_or_zero(folder / kPayloadPart);
    // With a saved total of 5000, a 2000-byte file resumes at 2000. A 5000-byte file starts over,
    // since no bytes are left to request.
    const bool resume =
        saved && saved->etag && size != 0 && (!saved->total || size < *saved->total);
    if (!resume) {
      discard_partial(folder);
      saved.reset();
    }
    const std::uint64_t resume_point = resume ? size : 0;
    // Has to come before the next statement, which moves saved away.
    progress(UpdateProgressEvent::downloading(resume_point, saved ? saved->total : std::nullopt));
    Attempt run(source, folder, progress, resume_point, std::move(saved));
    switch (run.run()) {
    case Attempt::Outcome::Complete:
      return {};
    case Attempt::Outcome::Failed:
      return core::err(run.error());
    case Attempt::Outcome::RetryFresh:
      // Deletion failures are ignored, so a refused partial could still be there on the next pass;
      // the limit keeps that from looping.
      if (attempt >= kAttempts) {
        return core::err(std::string(kRangeRetryExhausted));
      }
      break;
    }
  }
}

core::Result<std::string> verified_payload(const PayloadSource& source, const fs::path& folder,
                                           std::string_view signature,
                                           std::string_view public_key,
                                           const UpdateProgress& progress) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    return core::err(core::os_error_text(ec.value()));
  }
  const fs::path verified = folder / kPayloadVerified;
  struct stat info {};
  const bool cached = ::stat(verified.c_str(), &info) == 0;
  if (!cached) {
    if (auto downloaded = download(source, folder, progress); !downloaded) {
      return core::err(std::move(downloaded).error());
    }
  }
  const fs::path payload_path = cached ? verified : folder / kPayloadPart;
  progress(UpdateProgressEvent::of(UpdateProgressEvent::Phase::Verifying));
  // One byte over the limit is enough for the signature to refuse a file grown on disk.
  auto payload = core::read_file(payload_path, source.max_bytes + 1);
  if (!payload) {
    return core::err(std::move(payload).error());
  }
  if (auto valid = verify(*payload, signature, public_key); !valid) {
    // The refused file is deleted under whichever name it had; a bad payload.bin left in place
    // would be picked again by the next call and block a new download.
    fs::remove(payload_path, ec);
    discard_partial(folder);
    return core::err(std::move(valid).error());
  }
  if (!cached) {
    // Renaming only after verification means payload.bin is a name given to bytes that passed. The
    // returned text is the same buffer that was verified, not a second read.
    fs::rename(payload_path, verified, ec);
    if (ec) {
      return core::err(core::os_error_text(ec.value()));
    }
    fs::remove(folder / kPartialMetadata, ec);
  }
  return std::move(payload).value();
}

} // namespace zorlan::updates
