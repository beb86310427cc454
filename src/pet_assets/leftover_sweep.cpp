#include "pet_assets/leftover_sweep.h"

#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/temporary_names.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;
namespace {

// An open folder, reached without following a link, and its path for log lines.
class Folder {
public:
  // `parent` joined with `name`; not open when that is missing, a link or not a folder.
  Folder(const Folder& parent, std::string_view name)
      : fd_(parent.is_open() ? ::openat(parent.fd_, std::string(name).c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                             : -1),
        path_(parent.path_ / name) {}
  // The root itself may be reached through a link, as the writers allow.
  explicit Folder(const fs::path& root)
      : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path_(root) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }

  // The names of its entries ("." and ".." left out); empty when it cannot be read.
  std::vector<std::string> entry_names() const {
    std::vector<std::string> names;
    // A descriptor of its own: the listing moves its position.
    const int listing = is_open() ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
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

private:
  int fd_;
  fs::path path_;
};

bool is_component(std::string_view name) {
  return core::validate_cache_component(name, "").ok();
}

class Sweep {
public:
  LeftoverSweepResult result;

  void asset_folder(const Folder& folder) {
    if (!folder.is_open()) {
      return;
    }
    for (const std::string& name : folder.entry_names()) {
      if (is_keying_folder(name)) {
        keying_folder(folder, name);
      } else if (is_asset_folder_temporary(name)) {
        remove_file(folder, name);
      }
    }
  }

private:
  // Removes a file or link (a link as itself); a folder under such a name is none of ours.
  void remove_file(const Folder& folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(info.st_mode)) {
      return;
    }
    if (::unlinkat(folder.fd(), name.c_str(), 0) != 0) {
      if (errno != ENOENT) {
        ++result.failed;
        core::log_error(
            "cache",
            fmt::format("could not remove leftover {}", core::path_to_string(folder.path() / name)),
            core::os_error_text(errno));
      }
      return;
    }
    ++result.removed;
    if (S_ISREG(info.st_mode)) {
      result.bytes_freed += static_cast<std::uint64_t>(info.st_size);
    }
  }

  void keying_folder(const Folder& parent, const std::string& name) {
    struct stat info {};
    if (::fstatat(parent.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return;
    }
    if (!S_ISDIR(info.st_mode)) {
      remove_file(parent, name); // a link (or file) planted where the keyer makes its folder
      return;
    }
    {
      const Folder keying(parent, name);
      for (const std::string& entry : keying.entry_names()) {
        if (is_keying_temporary(entry)) {
          remove_file(keying, entry);
        }
      }
    }
    // Only when empty; anything else in it stays, as the keyer itself leaves it.
    ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR);
  }
};

void sweep_owners(Sweep& sweep, const Folder& data, std::string_view owners,
                  std::initializer_list<std::string_view> asset_folders) {
  const Folder all(data, owners);
  for (const std::string& id : all.entry_names()) {
    if (!is_component(id)) {
      continue; // not a folder the cache made
    }
    const Folder owner(all, id);
    for (const std::string_view name : asset_folders) {
      sweep.asset_folder(Folder(owner, name));
    }
  }
}

} // namespace

LeftoverSweepResult sweep_asset_leftovers(const fs::path& data) {
  Sweep sweep;
  const Folder root(data);
  if (!root.is_open()) {
    return sweep.result;
  }
  sweep_owners(sweep, root, kPetsFolder, {kGeneratedImagesFolder, kKeyedVideosFolder});
  sweep_owners(sweep, root, kCompanionsFolder, {kKeyedVideosFolder});
  return sweep.result;
}

void start_asset_leftover_sweep(DirCacheLocks& locks, const core::Result<core::AppFolders>& folders,
                                core::Executor& pool) {
  if (!folders) {
    return;
  }
  locks.sweep.shut();
  pool.post([&locks, data = folders->data] {
    // Opened on every way out: a download must never wait for a sweep that has ended.
    struct Reopen {
      SweepGate& gate;
      ~Reopen() { gate.open(); }
    } reopen{locks.sweep};
    const LeftoverSweepResult swept = sweep_asset_leftovers(data);
    if (swept.removed > 0) {
      core::log_line("cache",
                     fmt::format("start-up sweep removed {} leftover files, {} bytes freed",
                                 swept.removed, swept.bytes_freed));
    }
  });
}

} // namespace zorlan::pet_assets
