#pragma once

// Putting new content in place inside a granted folder, all relative to the folder's
// descriptor. The content is written to a file without a name (O_TMPFILE), synced, and only
// then given its name, so a write killed midway leaves nothing in the user's folder. Where the
// folder's file system cannot make such a file, a hidden temporary beside the target stands in
// (and the log says so). Not core::atomic_write: this one works on a folder descriptor beneath a
// grant and answers DeviceFsError.

#include "device/confinement.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace zorlan::device {

// Whether what stands at the target's name may be replaced. `never` is the kernel's own test
// (a link that fails on an existing name, RENAME_NOREPLACE), not a look beforehand.
enum class Replace { never, allowed };

// Content on its way to a name in a folder. Dropped before `put_in_place`, it leaves nothing.
class PendingFile {
public:
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  ~PendingFile();

  int fd() const { return fd_.get(); }
  // Empty while the file has no name at all.
  const std::string& temporary_name() const { return temporary_; }

private:
  friend FsResult<PendingFile> begin_file(int folder_fd, std::string_view target_name);
  friend FsResult<void> put_in_place(PendingFile& file, std::string_view target_name,
                                     Replace replace, std::optional<mode_t> mode);
  PendingFile(int folder_fd, UniqueFd fd, std::string temporary)
      : folder_fd_(folder_fd), fd_(std::move(fd)), temporary_(std::move(temporary)) {}

  int folder_fd_;
  UniqueFd fd_;
  std::string temporary_;
};

// A new, empty file for `target_name` in the open folder `folder_fd`, writable through `fd()`,
// with permission bits 0666 before the file-creation mask.
FsResult<PendingFile> begin_file(int folder_fd, std::string_view target_name);
// Syncs the file and gives it `target_name` (then syncs the folder). With `mode`, the file gets
// those permission bits first (the ones of the file it replaces). Replace::never answers EEXIST
// as "already exists" through DeviceFsError::from_errno; the caller words it.
FsResult<void> put_in_place(PendingFile& file, std::string_view target_name, Replace replace,
                            std::optional<mode_t> mode);

// The whole new content of `target_name` in the open folder `folder_fd`. A regular file that is
// replaced keeps its permission bits.
FsResult<void> write_atomic(int folder_fd, std::string_view target_name, std::string_view bytes,
                            Replace replace = Replace::allowed);

// Renames `from` in `from_fd` to `to` in `to_fd` unless something stands at `to` (EEXIST then),
// by the kernel's own test. 0 or an errno value.
int rename_no_replace(int from_fd, const std::string& from, int to_fd, const std::string& to);

} // namespace zorlan::device
