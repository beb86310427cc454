#include "device/write_atomic.h"

#include "core/files.h"
#include "core/log.h"
#include "core/random_uuid.h"
#include "device/fs_test_seams.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

constexpr int kNameAttempts = 16;

std::string random_suffix() {
  if (std::string chosen; seams::temporary_suffix(chosen)) {
    return chosen;
  }
  std::string uuid = core::random_uuid();
  return uuid.substr(0, 8) + uuid.substr(9, 4);
}

// Hidden, so that the user's folder shows nothing while it exists.
// Short and apart from the target's name: a target named to the folder's 255-byte limit leaves
// no room for a suffix.
std::string temporary_name() {
  return ".tmp-" + random_suffix();
}

void say_once_unnamed_unavailable() {
  static std::once_flag once;
  std::call_once(once, [] {
    core::log_line("device", "a granted folder's file system cannot make unnamed files; writes "
                             "there go through a hidden temporary file beside the target");
  });
}

// Gives the unnamed file `fd` the name `name` in `folder_fd`; fails EEXIST when the name is taken.
int link_unnamed(int fd, int folder_fd, const std::string& name) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  const int error = errno;
  if (error != ENOENT) {
    return error;
  }
  // Without /proc: the descriptor itself, which needs a privilege most users lack.
  return ::linkat(fd, "", folder_fd, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_fd_(other.folder_fd_), fd_(std::move(other.fd_)),
      temporary_(std::exchange(other.temporary_, std::string())) {}

PendingFile::~PendingFile() {
  fd_.reset();
  if (!temporary_.empty()) {
    ::unlinkat(folder_fd_, temporary_.c_str(), 0);
  }
}

int rename_no_replace(int from_fd, const std::string& from, int to_fd, const std::string& to) {
  if (::renameat2(from_fd, from.c_str(), to_fd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  // A file system without that rename: a link of a file fails on an existing name the same way.
  struct stat st {};
  if (::fstatat(from_fd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  if (S_ISDIR(st.st_mode)) {
    // Folders cannot be linked: the best left is a look just before the rename.
    if (::fstatat(to_fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return EEXIST;
    }
    return ::renameat(from_fd, from.c_str(), to_fd, to.c_str()) == 0 ? 0 : errno;
  }
  if (::linkat(from_fd, from.c_str(), to_fd, to.c_str(), 0) != 0) {
    return errno;
  }
  ::unlinkat(from_fd, from.c_str(), 0);
  return 0;
}

FsResult<PendingFile> begin_file(int folder_fd, std::string_view /*target_name*/) {
  if (seams::unnamed_files_allowed()) {
    UniqueFd fd(::openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd) {
      return PendingFile(folder_fd, std::move(fd), std::string());
    }
    // EOPNOTSUPP: the file system cannot; EISDIR: a kernel that does not know the flag.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    say_once_unnamed_unavailable();
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = temporary_name();
    // O_EXCL with O_NOFOLLOW: a link planted at the name is never written through.
    UniqueFd fd(::openat(folder_fd, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) {
      return PendingFile(folder_fd, std::move(fd), std::move(name));
    }
    if (errno != EEXIST) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  }
  return core::err_with(DeviceFsError::from_errno(EEXIST));
}

FsResult<void> put_in_place(PendingFile& file, std::string_view target_name, Replace replace,
                            std::optional<mode_t> mode) {
  if (mode && ::fchmod(file.fd(), *mode) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (core::sync_retrying(file.fd()) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  const std::string target(target_name);
  const int folder = file.folder_fd_;
  if (file.temporary_.empty()) {
    if (replace == Replace::never) {
      if (const int error = link_unnamed(file.fd(), folder, target); error != 0) {
        return core::err_with(DeviceFsError::from_errno(error));
      }
    } else {
      // A name is needed to rename over the target; it exists only between these two calls.
      int error = EEXIST;
      for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        file.temporary_ = temporary_name();
        error = link_unnamed(file.fd(), folder, file.temporary_);
      }
      if (error != 0) {
        file.temporary_.clear();
        return core::err_with(DeviceFsError::from_errno(error));
      }
    }
  }
  if (!file.temporary_.empty()) {
    // Replaces whatever entry has the name (a link itself, never what it points to).
    const int error =
        replace == Replace::never
            ? rename_no_replace(folder, file.temporary_, folder, target)
            : (::renameat(folder, file.temporary_.c_str(), folder, target.c_str()) == 0 ? 0
                                                                                        : errno);
    if (error != 0) {
      return core::err_with(DeviceFsError::from_errno(error));
    }
    file.temporary_.clear();
  }
  // The new content is in place; a failed folder sync only weakens durability.
  core::sync_retrying(folder);
  return {};
}

FsResult<void> write_atomic(int folder_fd, std::string_view target_name, std::string_view bytes,
                            Replace replace) {
  std::optional<mode_t> mode;
  const std::string target(target_name);
  struct stat old {};
  if (replace == Replace::allowed &&
      ::fstatat(folder_fd, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode)) {
    // Its permissions, as writing into it would have kept them; set-id bits are dropped, as a
    // write into it would have dropped them.
    mode = old.st_mode & 0777;
  }
  auto file = begin_file(folder_fd, target_name);
  if (!file) {
    return core::err_with(file.error());
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file->fd(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return put_in_place(*file, target_name, replace, mode);
}

} // namespace zorlan::device
