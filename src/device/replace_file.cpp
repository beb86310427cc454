#include "device/replace_file.h"

#include "core/files.h"
#include "device/unique_fd.h"
#include "device/write_atomic.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

// As the system resolves a path: a longer chain of links is a loop.
constexpr int kMaxLinkHops = 40;

std::string os_error(int error) {
  return DeviceFsError::from_errno(error).message;
}

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The first entry along the chain of links that starts at `link` that is no link itself; it
// may not exist.
core::Result<fs::path> link_end(const fs::path& link) {
  fs::path at = link;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    const fs::path next = fs::read_symlink(at, error);
    if (error) {
      return core::err(os_error(error.value()));
    }
    at = next.is_absolute() ? next : at.parent_path() / next;
    if (!is_link(at)) {
      return at;
    }
  }
  return core::err(os_error(ELOOP));
}

// Whether the user's own rights (not the saved set's) allow `access` on `path`.
bool user_may(const fs::path& path, int access) {
  return ::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0;
}

// Where the save goes: the chosen path, or the end of the link standing there when the user may
// write that file where it lies. The link itself stays as it is.
core::Result<fs::path> save_target(const fs::path& chosen) {
  if (!is_link(chosen)) {
    return chosen;
  }
  const std::string shown = core::path_to_string(chosen);
  auto end = link_end(chosen);
  if (!end) {
    return core::err(fmt::format("{} is a link that cannot be followed: {}", shown, end.error()));
  }
  const std::string target = core::path_to_string(*end);
  struct stat st {};
  const bool exists = ::stat(end->c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    return core::err(fmt::format("{} is a link to {}, which is not a file", shown, target));
  }
  const fs::path folder = end->parent_path().empty() ? fs::path(".") : end->parent_path();
  // The file is replaced through a new one beside it: its folder must take new files.
  if (!user_may(folder, W_OK | X_OK) || (exists && !user_may(*end, W_OK))) {
    return core::err(fmt::format("{} is a link to {}, where you may not write", shown, target));
  }
  return *end;
}

} // namespace

core::Status replace_file(const fs::path& path, std::string_view bytes) {
  auto target = save_target(path);
  if (!target) {
    return core::err(target.error());
  }
  const std::string name = target->filename().string();
  if (name.empty() || name == "." || name == "..") {
    return core::err(os_error(EISDIR));
  }
  const fs::path parent = target->parent_path().empty() ? "." : target->parent_path();
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    return core::err(os_error(errno));
  }
  // A uniquely named temporary opened exclusively (never core::atomic_write's fixed ".tmp",
  // which could be a file of the user's), synced, then renamed over the target.
  auto written = write_atomic(folder.get(), name, bytes);
  if (!written) {
    return core::err(written.error().message);
  }
  return {};
}

} // namespace zorlan::device
