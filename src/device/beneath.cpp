#include "device/beneath.h"

#include "core/log.h"
#include "device/fs_test_seams.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

long call_openat2(int dirfd, const char* path, int flags) {
  open_how how{};
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
  long fd = 0;
  do {
    fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
  } while (fd < 0 && errno == EAGAIN);
  return fd;
}

BeneathMethod probe_method() {
  const long fd = call_openat2(AT_FDCWD, ".", O_PATH | O_DIRECTORY);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return BeneathMethod::openat2;
  }
  // ENOSYS from an old kernel; EPERM from a seccomp filter that does not know the call.
  return (errno == ENOSYS || errno == EPERM) ? BeneathMethod::checked_open : BeneathMethod::openat2;
}

// One component, never through a link. Both forms refuse a link at the name: openat2 by its
// resolve flags, openat by O_NOFOLLOW (with O_PATH it would open the link itself, which the
// callers' O_DIRECTORY or the status check then refuses).
int open_one(int folder_fd, const std::string& name, int flags, UniqueFd& out) {
  long fd = 0;
  if (beneath_method() == BeneathMethod::openat2) {
    fd = call_openat2(folder_fd, name.c_str(), flags);
  } else {
    fd = ::openat(folder_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // A link at the name, refused by O_DIRECTORY as "not a folder": say that it is a link.
    if (fd < 0 && errno == ENOTDIR &&
        ::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return ELOOP;
    }
  }
  if (fd < 0) {
    return errno;
  }
  out.reset(static_cast<int>(fd));
  return 0;
}

bool climbs(std::string_view name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos;
}

bool is_special(mode_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

} // namespace

BeneathMethod beneath_method() {
  if (BeneathMethod forced{}; seams::forced_beneath_method(forced)) {
    return forced;
  }
  static const BeneathMethod method = [] {
    const BeneathMethod found = probe_method();
    core::log_line("device", found == BeneathMethod::openat2
                                 ? "file tools confine paths with openat2"
                                 : "openat2 is unavailable; file tools walk each path instead");
    return found;
  }();
  return method;
}

int open_folder_beneath(int root_fd, const fs::path& relative, const StepCheck& check,
                        UniqueFd& out) {
  UniqueFd current(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
  if (!current) {
    return errno;
  }
  for (const fs::path& part : relative) {
    const std::string& name = part.native();
    if (climbs(name)) {
      return EXDEV;
    }
    struct stat folder {};
    if (::fstat(current.get(), &folder) != 0) {
      return errno;
    }
    if (check) {
      if (const int refused = check(file_id(folder), name); refused != 0) {
        return refused;
      }
    }
    UniqueFd next;
    if (const int error = open_one(current.get(), name, O_PATH | O_DIRECTORY, next); error != 0) {
      return error;
    }
    current = std::move(next);
  }
  out = std::move(current);
  return 0;
}

int open_entry_in(int folder_fd, std::string_view name_view, int flags, UniqueFd& out,
                  struct stat& status) {
  const std::string name(name_view);
  if (climbs(name)) {
    return EXDEV;
  }
  UniqueFd path_only;
  // O_PATH opens nothing for data: a device or a pipe at the name is not touched.
  if (const int error = open_one(folder_fd, name, O_PATH | (flags & O_DIRECTORY), path_only);
      error != 0) {
    return error;
  }
  if (::fstat(path_only.get(), &status) != 0) {
    return errno;
  }
  if (S_ISLNK(status.st_mode)) {
    return ELOOP;
  }
  if ((flags & O_PATH) != 0 || is_special(status.st_mode)) {
    out = std::move(path_only);
    return 0;
  }
  seams::run_check_hook(HookPoint::before_reopen);
  // Reopened through the descriptor itself, so a file swapped in at the name meanwhile is not
  // what gets opened.
  const std::string self = fmt::format("/proc/self/fd/{}", path_only.get());
  UniqueFd opened(::open(self.c_str(), (flags & ~O_NOFOLLOW) | O_CLOEXEC));
  if (!opened && errno == ENOENT) {
    // No /proc: open the name again, never blocking, and make sure it is the same file.
    opened.reset(::openat(folder_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat again {};
    if (opened && (::fstat(opened.get(), &again) != 0 || file_id(again) != file_id(status))) {
      return EXDEV;
    }
  }
  if (!opened) {
    return errno;
  }
  out = std::move(opened);
  return 0;
}

} // namespace zorlan::device
