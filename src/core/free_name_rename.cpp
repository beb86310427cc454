#include "core/free_name_rename.h"

#include "core/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zorlan::core {
namespace fs = std::filesystem;

namespace {

// Enough for every copy a process could set aside within one millisecond.
constexpr int kMaxSuffix = 1000;

// 0, or the errno of the failure; EEXIST when `to` is taken.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
  // A file system without the flag: a hard link is refused just as atomically when the name
  // is taken, and the old name goes once the new one holds the file.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    return errno;
  }
  if (::unlink(from.c_str()) != 0) {
    const int unlink_errno = errno;
    ::unlink(to.c_str());
    return unlink_errno;
  }
  return 0;
}

} // namespace

Result<fs::path> rename_to_free_name(const fs::path& from, const fs::path& base) {
  for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
    fs::path to = base;
    if (suffix > 0) {
      to += "-" + std::to_string(suffix);
    }
    const int failure = rename_no_replace(from, to);
    if (failure == 0) {
      return to;
    }
    if (failure != EEXIST) {
      return err(os_error_text(failure));
    }
  }
  return err(os_error_text(EEXIST));
}

} // namespace zorlan::core
