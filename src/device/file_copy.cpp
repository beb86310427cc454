#include "device/file_copy.h"

#include "device/fs_test_seams.h"

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace zorlan::device {
namespace {

// Copies `length` bytes at `offset` by reading and writing.
int copy_by_reading(int from, int to, off_t offset, off_t length) {
  std::vector<char> buffer(1 << 20);
  while (length > 0) {
    const auto want =
        static_cast<std::size_t>(std::min<off_t>(length, static_cast<off_t>(buffer.size())));
    const ssize_t n = ::pread(from, buffer.data(), want, offset);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return 0; // the file shrank: the rest stays a hole
    }
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), offset + done);
      if (w < 0) {
        if (errno == EINTR) {
          continue;
        }
        return errno;
      }
      done += w;
    }
    offset += n;
    length -= n;
  }
  return 0;
}

// Copies one stretch of data at the same offset in both files.
int copy_range(int from, int to, off_t offset, off_t length) {
  off_t in = offset;
  off_t out = offset;
  while (length > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(length), 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
        return copy_by_reading(from, to, in, length);
      }
      return errno;
    }
    if (n == 0) {
      return 0;
    }
    length -= n;
  }
  return 0;
}

std::vector<std::string> attribute_names(int fd) {
  std::vector<std::string> names;
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size <= 0) {
    return names;
  }
  std::string list(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::flistxattr(fd, list.data(), list.size());
  if (got <= 0) {
    return names;
  }
  list.resize(static_cast<std::size_t>(got));
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find('\0', start);
    names.push_back(list.substr(start, end - start));
    start = end == std::string::npos ? list.size() : end + 1;
  }
  return names;
}

} // namespace

int copy_file_data(int from, int to, off_t size) {
  if (const int fault = seams::copy_data_fault(); fault != 0) {
    return fault;
  }
  if (::ioctl(to, FICLONE, from) == 0) {
    return 0;
  }
  // Only the stretches that hold data are copied; the holes of a sparse file stay holes, so a
  // file of gigabytes that holds a few kilobytes costs a few kilobytes. At most `size` bytes,
  // whatever the file grew to since.
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(from, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {
        break; // nothing but a hole up to the end
      }
      data = at; // no hole support: all of it is data
    }
    if (data >= size) {
      break;
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) {
      hole = size;
    }
    if (const int error = copy_range(from, to, data, hole - data); error != 0) {
      return error;
    }
    at = hole;
  }
  // The length, and a hole at the end, without writing it.
  return ::ftruncate(to, size) == 0 ? 0 : errno;
}

void copy_file_metadata(int from, int to, const struct stat& source) {
  ::fchmod(to, source.st_mode & 07777);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  ::futimens(to, times);
  for (const std::string& name : attribute_names(from)) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) {
      continue;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0) {
      continue;
    }
    // Attributes of namespaces the user may not write (trusted, security) are left behind.
    ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0);
  }
}

} // namespace zorlan::device
