#include "device/write_atomic.h"

#include "core/files.h"
#include "core/random_uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

constexpr int kNameAttempts = 16;

std::mutex source_mutex;
std::function<std::string()> suffix_source;

std::string random_suffix() {
  {
    std::lock_guard lock(source_mutex);
    if (suffix_source) {
      return suffix_source();
    }
  }
  std::string uuid = core::random_uuid();
  return uuid.substr(0, 8) + uuid.substr(9, 4);
}

void remove_temporary(int folder_fd, TemporarySibling& temporary) {
  temporary.fd.reset();
  ::unlinkat(folder_fd, temporary.name.c_str(), 0);
}

} // namespace

void set_temporary_suffix_source_for_tests(std::function<std::string()> source) {
  std::lock_guard lock(source_mutex);
  suffix_source = std::move(source);
}

FsResult<TemporarySibling> create_temporary_sibling(int folder_fd, mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Short and apart from the target's name: a target named to the folder's 255-byte limit
    // leaves no room for a suffix.
    std::string name = ".tmp-" + random_suffix();
    // O_EXCL with O_NOFOLLOW: a link planted at the name is never written through.
    UniqueFd fd(::openat(folder_fd, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      return TemporarySibling{std::move(fd), std::move(name)};
    }
    if (errno != EEXIST) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  }
  return core::err_with(DeviceFsError::from_errno(EEXIST));
}

FsResult<void> replace_with_temporary(int folder_fd, TemporarySibling& temporary,
                                      std::string_view target_name) {
  if (core::sync_retrying(temporary.fd.get()) != 0) {
    const int error = errno;
    remove_temporary(folder_fd, temporary);
    return core::err_with(DeviceFsError::from_errno(error));
  }
  temporary.fd.reset();
  const std::string target(target_name);
  // Replaces whatever entry has the name (a link itself, never what it points to).
  if (::renameat(folder_fd, temporary.name.c_str(), folder_fd, target.c_str()) != 0) {
    const int error = errno;
    remove_temporary(folder_fd, temporary);
    return core::err_with(DeviceFsError::from_errno(error));
  }
  // The new content is in place; a failed folder sync only weakens durability.
  core::sync_retrying(folder_fd);
  return {};
}

FsResult<void> write_atomic(int folder_fd, std::string_view target_name, std::string_view bytes) {
  // A file that was there keeps its mode; a new one is made as any new file of the user's, the
  // umask taking its share of 0666.
  const std::string target(target_name);
  struct stat existing {};
  const bool keeps_mode =
      ::fstatat(folder_fd, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode);
  auto temporary = create_temporary_sibling(folder_fd, keeps_mode ? 0600 : 0666);
  if (!temporary) {
    return core::err_with(temporary.error());
  }
  if (keeps_mode && ::fchmod(temporary->fd.get(), existing.st_mode & 07777) != 0) {
    const int error = errno;
    remove_temporary(folder_fd, *temporary);
    return core::err_with(DeviceFsError::from_errno(error));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(temporary->fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      remove_temporary(folder_fd, *temporary);
      return core::err_with(DeviceFsError::from_errno(error));
    }
    written += static_cast<std::size_t>(n);
  }
  return replace_with_temporary(folder_fd, *temporary, target_name);
}

} // namespace zorlan::device
