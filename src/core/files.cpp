/*
 * Reads, replaces and creates files and folders through POSIX calls, turning failures into results
 * that carry the system's error text. A replacement is written to a temporary file beside the
 * target, synced, closed and renamed over it, and then the folder is synced. State files are
 * checked through the opened descriptor, so the check and the read concern the same file. errno is
 * copied or turned into text before any cleanup call, which could overwrite it.
 */
#include "core/files.h"

#include "core/bounded_read.h"
#include "core/lock_check.h"
#include "core/log.h"
#include "core/temporary_claims.h"
#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/random.h>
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

// write may take fewer bytes than it is offered, so the loop drops what was taken and offers the
// rest: of 10 bytes with 4 taken, the next call gets 6. Empty input succeeds without a call.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return err(os_error_text(errno));
    }
    // Going on after a write that took nothing could loop forever.
    if (written == 0) {
      return err("failed to write whole buffer");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The new name made by a rename is an entry in the folder, so making it last through a crash takes
// an fsync of the folder as well as of the file.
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

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffixLength = 12;

// Twelve random lowercase letters and digits for a temporary name.
Result<std::string> random_suffix() {
  unsigned char bytes[kTemporarySuffixLength];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may be interrupted or give fewer bytes than asked, so the loop fills the array
    // from where it stopped.
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return err(os_error_text(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  std::string out;
  for (const unsigned char byte : bytes) {
    // Byte 40 gives 40 % 36 = 4, the letter 'e'. As 256 is not a multiple of 36, the first four
    // characters come up slightly more often, which does not matter for a name that is retried
    // when taken.
    out += kTemporaryAlphabet[byte % kTemporaryAlphabet.size()];
  }
  return out;
}

// The bytes of `fd` from where it stands, up to `limit` of them.
Result<std::string> read_up_to(int fd, std::size_t limit) {
  std::string out;
  // The qualified name reaches the three-argument function; unqualified, the name would find only
  // the two-argument one defined here.
  if (const int error = core::read_up_to(fd, limit, out); error != 0) {
    return err(os_error_text(error));
  }
  return out;
}

StateFileError state_error(StateFileFault fault, std::string text) {
  return {fault, std::move(text)};
}

} // namespace

// Only these two categories hold errno values here; a number from another category would get an
// unrelated text.
std::string error_code_text(const std::error_code& ec) {
  return ec.category() == std::generic_category() || ec.category() == std::system_category()
             ? os_error_text(ec.value())
             : ec.message();
}

// errno is left as the last fsync set it, so callers must read it before making another call.
int sync_retrying(int fd) {
  int rc = 0;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

Result<TemporaryFile> create_temporary_beside(const fs::path& target) {
  // A name taken by chance (or by a link someone planted) is skipped, never opened.
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) {
      return err(suffix.error());
    }
    fs::path temporary = target;
    // += extends the file name, where /= would start a new path component: "pets.json" becomes
    // "pets.json.tmp-" and 12 characters. Staying in the same folder is what lets a later rename
    // replace the target.
    temporary += std::string(kTemporaryMark) + *suffix;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return TemporaryFile{fd, std::move(temporary)};
    }
    // Only a taken name is worth another attempt; a missing folder or a lack of permission would
    // fail the same way again.
    if (errno != EEXIST) {
      return err(os_error_text(errno));
    }
  }
  return err(os_error_text(EEXIST));
}

// Strips the target name and the mark from the front and then tests what is left, so it must
// change together with create_temporary_beside. For "a.json", "a.json.tmp-" with 12 lowercase
// letters or digits passes; a shorter or upper-case ending does not.
bool is_temporary_beside_name(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(target_name)) {
    return false;
  }
  name.remove_prefix(target_name.size());
  if (!name.starts_with(kTemporaryMark)) {
    return false;
  }
  name.remove_prefix(kTemporaryMark.size());
  return name.size() == kTemporarySuffixLength &&
         name.find_first_not_of(kTemporaryAlphabet) == std::string_view::npos;
}

Status atomic_write(const fs::path& path, std::string_view bytes) {
  lock_check::file_io("atomic_write");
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

  // Taken before the temporary file exists and held until the function returns, so it covers the
  // file's whole life.
  const TemporaryClaim claim(path);
  auto created = create_temporary_beside(path);
  if (!created) {
    return err(created.error());
  }
  const int fd = created->fd;
  const fs::path& temporary = created->path;
  // Takes the error as finished text, so unlink cannot change the errno it was made from. It
  // serves the failures up to and including the rename; after that the temporary name is gone.
  auto abandon = [&](std::string error) {
    ::unlink(temporary.c_str());
    return err(std::move(error));
  };
  if (Status written = write_all(fd, bytes); !written) {
    ::close(fd);
    return abandon(written.error());
  }
  // The content must reach the disk before the rename, or a crash could leave the final name on a
  // file whose bytes were never written.
  if (sync_retrying(fd) != 0) {
    const int sync_errno = errno;
    ::close(fd);
    return abandon(os_error_text(sync_errno));
  }
  // close can still report a delayed write error. It is not called again after a failure, because
  // Linux has already freed the descriptor number, which another thread may have taken.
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

Status create_folders_under(const fs::path& root, const fs::path& folder) {
  // A comparison of the text alone, without touching the disk. With root "/data", "/data/a/../b"
  // gives "b" and is accepted, while "/other" gives "../other" and is refused. The root itself
  // gives "." and is refused too.
  const fs::path relative = folder.lexically_normal().lexically_relative(root.lexically_normal());
  const bool inside = !relative.empty() && relative != "." &&
                      std::ranges::none_of(relative, [](const fs::path& part) {
                        return part == ".." || part.is_absolute();
                      });
  if (!inside) {
    return err(fmt::format("{} is not inside {}", path_to_string(folder), path_to_string(root)));
  }
  if (Status made = create_folders(root); !made) {
    return made;
  }
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return err(os_error_text(errno));
  }
  fs::path reached = root;
  // Goes down one folder at a time, each step relative to the descriptor of the folder above.
  // Exchanging an upper folder for a link during the walk therefore cannot redirect the later
  // steps.
  for (const fs::path& part : relative) {
    if (part == ".") {
      continue;
    }
    reached /= part;
    // EEXIST says only that something has the name; the openat below finds out whether it is a
    // folder.
    if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      const int mkdir_errno = errno;
      ::close(fd);
      return err(os_error_text(mkdir_errno));
    }
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int open_errno = errno;
    struct stat info {};
    // The errno of the failed open need not tell a link from an ordinary file, so the entry itself
    // is examined. open_errno was saved first because fstatat may overwrite it.
    const bool is_link = next < 0 && ::fstatat(fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(info.st_mode);
    ::close(fd);
    if (is_link) {
      return err(fmt::format("{} is a link, not a folder", path_to_string(reached)));
    }
    if (next < 0) {
      return err(os_error_text(open_errno));
    }
    // The parent is already closed, so the walk carries one descriptor from step to step, however
    // deep the path.
    fd = next;
  }
  ::close(fd);
  return {};
}

Result<std::string, StateFileError> read_state_file(const fs::path& path, std::size_t limit) {
  lock_check::file_io("read_state_file");
  // Non-blocking, so opening a pipe returns at once instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int open_errno = errno;
    if (open_errno == ENOENT) {
      return err_with(state_error(StateFileFault::Missing, os_error_text(open_errno)));
    }
    // O_NOFOLLOW concerns only the last component; links among the parent folders are still
    // followed.
    if (open_errno == ELOOP) {
      return err_with(state_error(StateFileFault::Refused, "a link, not a regular file"));
    }
    return err_with(state_error(StateFileFault::Failed, os_error_text(open_errno)));
  }
  auto refuse = [&](std::string why) {
    ::close(fd);
    return err_with(state_error(StateFileFault::Refused, std::move(why)));
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int stat_errno = errno;
    ::close(fd);
    return err_with(state_error(StateFileFault::Failed, os_error_text(stat_errno)));
  }
  if (S_ISDIR(info.st_mode)) {
    // A folder blocks nothing and cannot be mistaken for content: an ordinary read failure.
    ::close(fd);
    return err_with(state_error(StateFileFault::Failed, os_error_text(EISDIR)));
  }
  if (!S_ISREG(info.st_mode)) {
    return refuse("not a regular file");
  }
  const std::string too_large = fmt::format("larger than {} bytes", limit);
  // Refuses an oversized file before any of it is read into memory.
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    return refuse(too_large);
  }
  // The file may grow between the check and the read: one byte past the limit tells.
  auto bytes = read_up_to(fd, limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1);
  ::close(fd);
  if (!bytes) {
    return err_with(state_error(StateFileFault::Failed, bytes.error()));
  }
  // With a limit of 100, up to 101 bytes were requested: 100 fit, while 101 mean that the file
  // grew after fstat.
  if (bytes->size() > limit) {
    return err_with(state_error(StateFileFault::Refused, too_large));
  }
  return std::move(*bytes);
}

// Follows links and does not check the kind of file, unlike read_state_file; opening a pipe here
// waits for a writer. A file cut at the limit is not reported as such.
Result<std::string> read_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return err(os_error_text(errno));
  }
  auto out = read_up_to(fd, limit);
  ::close(fd);
  return out;
}

// A missing file and a failed stat both answer false.
bool is_nonempty_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return false;
  }
  return S_ISREG(info.st_mode) && info.st_size > 0;
}

// Meant for messages: once invalid bytes are replaced, the text no longer names the same file.
std::string path_to_string(const fs::path& path) {
  return utf8_lossy(path.native());
}

} // namespace zorlan::core
