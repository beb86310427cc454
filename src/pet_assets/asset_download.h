#pragma once

// Downloads one asset into a temporary file inside the folder that will hold it, so the body
// is never held in memory whole and a finished file is moved into place with one rename on
// the same file system. Every address, the first and each redirect's, passes the download
// policy; the body stops at the policy's size cap.
//
// Blocks the calling thread for the whole transfer: run it on the blocking pool.

#include "core/executor.h"
#include "core/result.h"
#include "pet_assets/download_policy.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

// A file that is removed when this goes away, unless it was moved into place first.
class PartialFile {
public:
  explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {}
  PartialFile(PartialFile&& other) noexcept;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  PartialFile& operator=(PartialFile&&) = delete;
  ~PartialFile();

  const std::filesystem::path& path() const { return path_; }
  // Renames the file over `target` (replacing it in one step); fails with the system's text.
  core::Status move_to(const std::filesystem::path& target);

private:
  std::filesystem::path path_; // empty once moved into place
};

enum class DownloadFailure : std::uint8_t {
  Client,  // no transfer handle could be made
  Refused, // the address, or a redirect's, is outside the policy
  Send,    // nothing usable came back: no connection, time-out before an answer, bad redirect
  Status,  // the final answer's status is not 2xx
  Read,    // the body could not be read, or it is over the size cap
  Disk,    // the local file could not be made or written (full disk, read-only folder, I/O error)
};

struct DownloadError {
  DownloadFailure failure = DownloadFailure::Send;
  std::string detail;    // never holds the address, which may carry a signed token; for Disk,
                         // the system's text of the failed file operation
  int status = 0;        // for Status
  bool over_cap = false; // for Read: the body is larger than the policy's cap
};

struct DownloadedFile {
  PartialFile file;
  std::uint64_t size = 0;
};

// GETs `url` into a new hidden file "{folder}/.{name_hint}.download-XXXXXX"
// (download_partial_template). Redirects are followed by hand, each target checked against the
// policy, up to its redirect limit. A file that cannot be made or written fails with Disk, never
// as a transfer failure.
core::Result<DownloadedFile, DownloadError> download_to_folder(const DownloadPolicy& policy,
                                                               std::string_view url,
                                                               const std::filesystem::path& folder,
                                                               std::string_view name_hint);

// GETs `url` into memory, with the same checks, redirect rule and cap as download_to_folder;
// for bodies small enough to hold whole.
core::Result<std::string, DownloadError> download_to_memory(const DownloadPolicy& policy,
                                                            std::string_view url);

// download_to_folder run on `pool` (the calling thread when null), waiting for its outcome.
// `pool` must be one whose threads run on their own (not a manual executor).
core::Result<DownloadedFile, DownloadError>
download_on(core::Executor* pool, const DownloadPolicy& policy, std::string_view url,
            const std::filesystem::path& folder, std::string_view name_hint);

} // namespace zorlan::pet_assets
