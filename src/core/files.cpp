#include "core/files.h"

#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::core {
namespace fs = std::filesystem;

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", description, error_number);
}

namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return err(os_error_text(errno));
    }
    if (written == 0) {
      return err("failed to write whole buffer");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return err(os_error_text(errno));
  }
  const int rc = sync_retrying(fd);
  const int sync_errno = errno;
  ::close(fd);
  if (rc != 0) {
    return err(os_error_text(sync_errno));
  }
  return {};
}

} // namespace

std::string error_code_text(const std::error_code& ec) {
  return ec.category() == std::generic_category() || ec.category() == std::system_category()
             ? os_error_text(ec.value())
             : ec.message();
}

int sync_retrying(int fd) {
  int rc = 0;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

Status atomic_write(const fs::path& path, std::string_view bytes) {
  if (path.empty() || path == path.root_path()) {
    return err("atomic destination has no parent directory");
  }
  // A bare file name lives in the current folder.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    return err(error_code_text(ec));
  }

  fs::path temporary = path;
  temporary += ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return err(os_error_text(errno));
  }
  auto abandon = [&](std::string error) {
    ::unlink(temporary.c_str());
    return err(std::move(error));
  };
  if (Status written = write_all(fd, bytes); !written) {
    ::close(fd);
    return abandon(written.error());
  }
  if (sync_retrying(fd) != 0) {
    const int sync_errno = errno;
    ::close(fd);
    return abandon(os_error_text(sync_errno));
  }
  if (::close(fd) != 0) {
    return abandon(os_error_text(errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return abandon(os_error_text(errno));
  }
  if (Status synced = sync_folder(parent); !synced) {
    log_error("atomic-write",
              fmt::format("replaced {} but could not sync its folder", path_to_string(path)),
              synced.error());
  }
  return {};
}

Status create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return ec ? Status(err(os_error_text(ec.value()))) : Status();
}

Result<std::string> read_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return err(os_error_text(errno));
  }
  std::string out;
  char buffer[16384];
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int read_errno = errno;
      ::close(fd);
      return err(os_error_text(read_errno));
    }
    if (n == 0) {
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool is_nonempty_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return false;
  }
  return S_ISREG(info.st_mode) && info.st_size > 0;
}

std::string path_to_string(const fs::path& path) {
  return utf8_lossy(path.native());
}

} // namespace zorlan::core
