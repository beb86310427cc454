#include "device/beneath.h"

#include "core/log.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

std::atomic<int> forced_method{-1};
std::mutex hook_mutex;
std::function<void()> after_resolve_hook;

long call_openat2(int dirfd, const char* path, int flags, bool no_links = false) {
  open_how how{};
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_CLOEXEC));
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (no_links ? RESOLVE_NO_SYMLINKS : 0);
  return ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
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

bool holds(const fs::path& root, const fs::path& target) {
  const std::string& r = root.native();
  const std::string& t = target.native();
  if (t == r) {
    return true;
  }
  return t.size() > r.size() && t.compare(0, r.size(), r) == 0 && (r == "/" || t[r.size()] == '/');
}

int checked_open(const fs::path& root, const fs::path& relative, int flags, UniqueFd& out,
                 bool no_links) {
  const fs::path full = relative.empty() ? root : root / relative;
  UniqueFd fd(::open(full.c_str(), flags | O_CLOEXEC));
  if (!fd) {
    return errno;
  }
  char* real = ::realpath(full.c_str(), nullptr);
  if (real == nullptr) {
    return errno;
  }
  const fs::path resolved(real);
  std::free(real);
  if (!holds(root, resolved)) {
    return EXDEV;
  }
  if (no_links && resolved != full.lexically_normal()) {
    return ELOOP;
  }
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd.get(), &opened) != 0 || ::stat(resolved.c_str(), &named) != 0) {
    return errno;
  }
  // The path moved between the open and the check: what was opened is not what was checked.
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return EXDEV;
  }
  out = std::move(fd);
  return 0;
}

} // namespace

BeneathMethod beneath_method() {
  if (const int forced = forced_method.load(); forced >= 0) {
    return static_cast<BeneathMethod>(forced);
  }
  static const BeneathMethod method = [] {
    const BeneathMethod found = probe_method();
    core::log_line("device", found == BeneathMethod::openat2
                                 ? "file tools confine paths with openat2"
                                 : "openat2 is unavailable; file tools check each open instead");
    return found;
  }();
  return method;
}

void force_beneath_method_for_tests(BeneathMethod method) {
  forced_method = static_cast<int>(method);
}

int open_beneath(int root_fd, const fs::path& root, const fs::path& relative, int flags,
                 UniqueFd& out, bool no_links) {
  if (beneath_method() == BeneathMethod::checked_open) {
    return checked_open(root, relative, flags, out, no_links);
  }
  const char* name = relative.empty() ? "." : relative.c_str();
  long fd = 0;
  do {
    fd = call_openat2(root_fd, name, flags, no_links);
  } while (fd < 0 && errno == EAGAIN);
  if (fd < 0) {
    return errno;
  }
  out.reset(static_cast<int>(fd));
  return 0;
}

void set_after_resolve_hook_for_tests(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex);
  after_resolve_hook = std::move(hook);
}

void run_after_resolve_hook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = after_resolve_hook;
  }
  if (hook) {
    hook();
  }
}

} // namespace zorlan::device
