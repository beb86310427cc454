/*
 * Removes files and trees through folder descriptors, so each name is looked up relative to a
 * folder that is already open and not by walking a full path again. remove_tree_no_follow opens
 * the parent of its path and passes the last component to remove_tree, which opens a nested
 * NoFollowFolder for a folder, recurses into its entries and then removes it; everything else goes
 * to remove_file. One RemovalTally is passed by reference down the recursion and gathers the
 * counts. After the root is opened, the system calls work on fd_ and a name, while path_ supplies
 * the text for log lines.
 */
#include "core/no_follow_folder.h"

#include "core/files.h"
#include "core/log.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::core {
namespace fs = std::filesystem;

namespace {

void log_failure(std::string_view area, const fs::path& path, int error_number) {
  log_error(area, fmt::format("could not remove {}", path_to_string(path)),
            os_error_text(error_number));
}

} // namespace

RemovalTally& RemovalTally::operator+=(const RemovalTally& other) {
  removed += other.removed;
  bytes_freed += other.bytes_freed;
  failed += other.failed;
  return *this;
}

NoFollowFolder::NoFollowFolder(const fs::path& root)
    : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path_(root) {}

// O_NOFOLLOW makes the open fail when the name is a link, which leaves fd_ at -1. The name is
// copied into a string because a string_view need not end in a NUL.
NoFollowFolder::NoFollowFolder(const NoFollowFolder& parent, std::string_view name)
    : fd_(parent.is_open() ? ::openat(parent.fd_, std::string(name).c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : -1),
      path_(parent.path_ / name) {}

NoFollowFolder::~NoFollowFolder() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::vector<std::string> NoFollowFolder::entry_names() const {
  std::vector<std::string> names;
  // A descriptor of its own: the listing moves its position.
  const int listing = is_open() ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    // fdopendir takes over the descriptor when it succeeds, and closedir then closes it; after a
    // failure it still has to be closed here.
    if (listing >= 0) {
      ::close(listing);
    }
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  ::closedir(dir);
  return names;
}

bool NoFollowFolder::holds_folder(std::string_view name) const {
  struct stat info {};
  return is_open() && ::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode);
}

void NoFollowFolder::remove_file(std::string_view name, std::string_view area,
                                 RemovalTally& tally) const {
  const std::string entry(name);
  struct stat info {};
  if (!is_open() || ::fstatat(fd_, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(info.st_mode)) {
    return;
  }
  if (::unlinkat(fd_, entry.c_str(), 0) != 0) {
    // ENOENT means the entry vanished after the look above, so it counts neither as removed nor as
    // failed.
    if (errno != ENOENT) {
      ++tally.failed;
      log_failure(area, path_ / name, errno);
    }
    return;
  }
  ++tally.removed;
  if (S_ISREG(info.st_mode)) {
    tally.bytes_freed += static_cast<std::uint64_t>(info.st_size);
  }
}

void NoFollowFolder::remove_tree(std::string_view name, std::string_view area,
                                 RemovalTally& tally) const {
  if (!holds_folder(name)) {
    remove_file(name, area, tally);
    return;
  }
  {
    // Lives in its own block so that its descriptor is closed before the folder is removed. If the
    // name became a link since the check, this does not open, the loop sees no entries and the
    // removal below fails.
    const NoFollowFolder inside(*this, name);
    for (const std::string& entry : inside.entry_names()) {
      inside.remove_tree(entry, area, tally);
    }
  }
  // A folder that still holds something fails here too: one stuck file in a/b makes failed 3, for
  // the file, b and a.
  if (::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) != 0) {
    if (errno != ENOENT) {
      ++tally.failed;
      log_failure(area, path_ / name, errno);
    }
    return;
  }
  ++tally.removed;
}

bool NoFollowFolder::remove_empty_folder(std::string_view name) const {
  return is_open() && ::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) == 0;
}

RemovalTally remove_tree_no_follow(const fs::path& path, std::string_view area) {
  RemovalTally tally;
  const fs::path name = path.filename();
  // A path ending in a slash has an empty filename, so it returns a zero tally, as do "." and
  // "..".
  if (name.empty() || name == "." || name == "..") {
    return tally;
  }
  const NoFollowFolder parent(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  parent.remove_tree(name.native(), area, tally);
  return tally;
}

} // namespace zorlan::core
