/*
 * Walks a folder tree with an explicit stack and lets the visitor's answer decide whether to skip,
 * descend or stop. Each folder's listing is read and sorted in full before its first entry is
 * visited. Waiting folders are kept as relative paths, not open descriptors, so a wide tree does
 * not use up descriptors.
 */
#include "device/folder_walk.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <utility>
#include <vector>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

struct Pending {
  fs::path relative;
  std::string display;
};

struct Name {
  std::string text;
  unsigned char d_type;
};

// The folder's entries; none when it cannot be read.
std::vector<Name> read_names(int folder_fd) {
  std::vector<Name> names;
  // closedir also closes the descriptor under the stream, so the stream gets a duplicate and the
  // caller's stays open for the status calls that follow.
  const int own = ::dup(folder_fd);
  if (own < 0) {
    return names;
  }
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    ::close(own);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") {
      continue;
    }
    names.push_back({std::string(name), entry->d_type});
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(),
            [](const Name& a, const Name& b) { return a.text < b.text; });
  return names;
}

} // namespace

const struct stat* WalkEntry::status() {
  if (!status_taken_) {
    // Set before the call, so a failure is remembered too and not tried again.
    status_taken_ = true;
    struct stat st {};
    // fstatat needs a terminated string, which a string_view does not promise. It holds here
    // because walk_folders passes a view of a whole std::string.
    if (::fstatat(folder_fd_, name_.data(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      status_ = st;
    }
  }
  return status_ ? &*status_ : nullptr;
}

bool WalkEntry::is_folder() {
  // The type from the listing saves a system call. Some file systems report DT_UNKNOWN, and then
  // the status decides, as it does once it has been taken.
  if (d_type_ != DT_UNKNOWN && !status_taken_) {
    return d_type_ == DT_DIR;
  }
  const struct stat* st = status();
  return st != nullptr && S_ISDIR(st->st_mode);
}

void walk_folders(const Confinement& confinement, const fs::path& root, const fs::path& start,
                  const std::string& start_display, const std::function<Visit(WalkEntry&)>& visit) {
  std::vector<Pending> stack;
  stack.push_back({start, start_display});
  while (!stack.empty()) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    // From the grant's own descriptor each time, never through a link.
    auto folder_fd = confinement.open(root, folder.relative, O_RDONLY | O_DIRECTORY, {});
    if (!folder_fd) {
      continue;
    }
    for (const Name& name : read_names(folder_fd->get())) {
      // The entry borrows the descriptor, the name and the folder's display text, so a visitor
      // must not keep it after returning.
      WalkEntry entry(folder_fd->get(), name.text, name.d_type, folder.display);
      if (entry.is_folder()) {
        const struct stat* st = entry.status();
        if (st == nullptr || confinement.is_excluded(*st)) {
          continue;
        }
      }
      const Visit next = visit(entry);
      if (next == Visit::stop) {
        return;
      }
      // Asking to descend into something that is not a folder has no effect.
      if (next == Visit::descend && entry.is_folder()) {
        stack.push_back({folder.relative / name.text, entry.display()});
      }
    }
  }
}

} // namespace zorlan::device
