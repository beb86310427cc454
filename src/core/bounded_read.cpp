/*
 * Reads straight into the string, growing it by doubling but not past the limit, then trims it to
 * what arrived.
 */
#include "core/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace zorlan::core {

int read_up_to(int fd, std::size_t limit, std::string& out) {
  std::size_t used = out.size();
  int error = 0;
  while (used < limit) {
    if (out.size() < limit) {
      out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, 65536)));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply retried.
      if (errno == EINTR) {
        continue;
      }
      error = errno;
      break;
    }
    if (n == 0) {
      break;
    }
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return error;
}

} // namespace zorlan::core
