/*
 * Opens a path for reading after checking that it names a regular file, and checks again on the
 * open descriptor that it is the same one. The RegularFile then owns the descriptor, and head,
 * copy_to and is_file_at work on it, not on the original path. Reads give their own offset to
 * pread, so they do not move a shared position and can be repeated in any order.
 */
#include "core/regular_file.h"

#include "core/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zorlan::core {
namespace {

// Inode numbers are unique only within one device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One read at `offset`, retried when a signal interrupts it; what pread answers.
ssize_t read_at(int fd, char* buffer, std::size_t size, off_t offset) {
  ssize_t n = 0;
  do {
    n = ::pread(fd, buffer, size, offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

Status write_all(int fd, const char* bytes, std::size_t size) {
  // A write may take fewer bytes than asked, so the rest is sent again from where it stopped.
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return err(os_error_text(errno));
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

} // namespace

Result<RegularFile> RegularFile::open(const std::filesystem::path& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    return err(os_error_text(errno));
  }
  if (!S_ISREG(named.st_mode)) {
    return err("not a regular file");
  }
  // Non-blocking and without a controlling terminal, in case the path was swapped for a FIFO or
  // a terminal since the look above; the look at the open file below refuses it then.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return err(os_error_text(errno));
  }
  // Owns the descriptor from here, so the error returns below close it.
  RegularFile file(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    return err(os_error_text(errno));
  }
  if (!S_ISREG(opened.st_mode) || !same_file(named, opened)) {
    return err("not a regular file");
  }
  return file;
}

// Leaves -1 behind, so the moved-from object's destructor closes nothing.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RegularFile::~RegularFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Result<std::string> RegularFile::head(std::size_t count) const {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t n = read_at(fd_, out.data() + filled, count - filled, static_cast<off_t>(filled));
    if (n < 0) {
      return err(os_error_text(errno));
    }
    if (n == 0) {
      // End of file: for a count of 16 and a file of 10 bytes, filled is 10 and the zero padding
      // is cut off below.
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

Status RegularFile::copy_to(int out) const {
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = read_at(fd_, buffer, sizeof buffer, offset);
    if (n < 0) {
      return err(os_error_text(errno));
    }
    if (n == 0) {
      return {};
    }
    if (Status written = write_all(out, buffer, static_cast<std::size_t>(n)); !written) {
      return written;
    }
    offset += n;
  }
}

bool RegularFile::is_file_at(const std::filesystem::path& path) const {
  struct stat mine {};
  struct stat other {};
  // The open descriptor keeps the inode in use, so its number cannot pass to a new file meanwhile.
  return ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &other) == 0 && same_file(mine, other);
}

} // namespace zorlan::core
