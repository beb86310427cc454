/*
 * Puts an update in place of the installed application folder on Linux. install checks the present
 * folder, unpacks the archive into a temporary folder beside it, validates and syncs the new tree,
 * and passes both to exchange, which swaps them, validates again in place and swaps back if that
 * fails. Until the exchange a guard object deletes the temporary folder on failure; from then on
 * exchange decides its fate. The sweep removes working folders that a killed run left behind.
 */
#include "updates/update_install_linux.h"

#include "core/files.h"
#include "core/log.h"
#include "core/temporary_claims.h"
#include "updates/update_bundle.h"
#include "updates/update_extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::updates {
namespace fs = std::filesystem;

namespace {

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Deletes the temporary folder on every early return until it is released.
class TemporaryFolder {
public:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    if (!path_.empty()) {
      remove_quietly(path_);
    }
  }
  void release() { path_.clear(); }

private:
  fs::path path_;
};

void sync_path(const fs::path& path) {
  // O_NOFOLLOW makes the open fail when the path is a link, so a link's target is not synced in
  // its place. Syncing is best effort: what cannot be opened is skipped.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    (void)core::sync_retrying(fd);
    ::close(fd);
  }
}

// The new tree reaches the disk before it is put in place, so a crash after the exchange
// cannot leave an installed folder of empty files.
void sync_tree(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_symlink(ec)) {
      sync_path(it->path());
    }
  }
  sync_path(root);
}

core::Status swap_and_sync(const InstallTarget& target, const fs::path& a, const fs::path& b) {
  auto swapped = target.swap_entries(a, b);
  // A rename is recorded in the parent folder, so that folder is synced to make the exchange last
  // through a crash. The returned status is that of the exchange alone.
  if (swapped) {
    sync_path(a.parent_path());
  }
  return swapped;
}

// The old folder stays for the user to restore by hand, under a name the sweep never takes.
void keep_old_folder(const fs::path& temporary) {
  const std::string name = temporary.filename().string();
  // The minimum keeps substr from throwing on a name shorter than the prefix.
  // ".corvel-update-Ab12Cd" becomes ".corvel-update-kept-Ab12Cd".
  const fs::path kept =
      temporary.parent_path() / (std::string(kKeptFolderPrefix) +
                                 name.substr(std::min(name.size(), kUpdateFolderPrefix.size())));
  std::error_code ec;
  fs::rename(temporary, kept, ec);
  if (ec) {
    core::log_error(
        "updater",
        fmt::format("could not keep the old application folder as {}", core::path_to_string(kept)),
        core::error_code_text(ec));
  }
}

// The exact length spares the kept folders, whose names begin with the same prefix:
// ".corvel-update-Ab12Cd" has 15 + 6 = 21 characters and matches, ".corvel-update-kept-Ab12Cd" has
// 26 and does not.
bool is_update_folder_name(std::string_view name) {
  constexpr std::size_t kRandomLength = 6; // mkdtemp's "XXXXXX"
  if (!name.starts_with(kUpdateFolderPrefix) ||
      name.size() != kUpdateFolderPrefix.size() + kRandomLength) {
    return false;
  }
  return std::ranges::all_of(name.substr(kUpdateFolderPrefix.size()), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

} // namespace

core::Status swap(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return core::err(core::os_error_text(errno));
  }
  return {};
}

core::Status exchange(const InstallTarget& target, const fs::path& installed, const fs::path& fresh,
                      const fs::path& temporary, std::string_view identifier,
                      std::string_view version) {
  if (auto swapped = swap_and_sync(target, installed, fresh); !swapped) {
    remove_quietly(temporary);
    return swapped;
  }
  auto valid = bundle(installed, identifier, version);
  if (valid) {
    // The swap moved the old application into `temporary`, so this deletion ends any way back. It
    // may come only after the new folder has passed in place.
    remove_quietly(temporary);
    return {};
  }
  // Once swapped back, `temporary` holds the rejected folder and can be deleted below. If this
  // swap fails, it still holds the old application and must be kept.
  if (!swap_and_sync(target, installed, fresh)) {
    keep_old_folder(temporary);
    return core::err(std::string(kRollbackFailed));
  }
  remove_quietly(temporary);
  return valid;
}

core::Status install(const InstallTarget& target, std::string_view payload,
                     std::string_view identifier, std::string_view version,
                     const UpdateProgress& progress) {
  if (target.executable.empty()) {
    return core::err(core::os_error_text(ENOENT));
  }
  const fs::path installed = target.executable.parent_path();
  std::error_code ec;
  if (installed.empty() || !fs::exists(installed / kBundleManifestName, ec)) {
    return core::err(std::string(kRequiresInstalledBundle));
  }
  if (auto valid = bundle(installed, identifier, std::nullopt); !valid) {
    return valid;
  }
  const fs::path parent = installed.parent_path();
  if (parent.empty() || parent == installed) {
    return core::err(std::string(kInvalidInstalledLocation));
  }
  // From before its working folder exists until it is gone or kept: the sweep leaves it alone.
  const core::TemporaryClaim claim(parent / kUpdateFolderPrefix);
  // The folder is made beside the installed one because RENAME_EXCHANGE works only within one file
  // system. mkdtemp writes the random characters into this very string, so it has to be mutable.
  std::string name_template = (parent / kUpdateFolderPrefix).string() + "XXXXXX";
  if (::mkdtemp(name_template.data()) == nullptr) {
    return core::err(core::os_error_text(errno));
  }
  const fs::path temporary(name_template);
  TemporaryFolder cleanup(temporary);
  progress(UpdateProgressEvent::of(UpdateProgressEvent::Phase::Extracting));
  auto fresh = extract(payload, temporary);
  if (!fresh) {
    return core::err(std::move(fresh).error());
  }
  if (auto valid = bundle(*fresh, identifier, version); !valid) {
    return valid;
  }
  sync_tree(temporary);
  // Must come before exchange: if the swap back and the renaming both failed, the guard would
  // otherwise delete the temporary folder with the old application in it.
  cleanup.release();
  progress(UpdateProgressEvent::of(UpdateProgressEvent::Phase::Replacing));
  if (auto exchanged = exchange(target, installed, *fresh, temporary, identifier, version);
      !exchanged) {
    return exchanged;
  }
  // Desktop environments notice the change by the folder's time; failing to touch is harmless.
  (void)::utimensat(AT_FDCWD, installed.c_str(), nullptr, 0);
  return {};
}

core::RemovalTally sweep_update_leftovers(const fs::path& installed) {
  core::RemovalTally tally;
  std::error_code ec;
  const fs::path parent = installed.parent_path();
  if (parent.empty() || parent == installed ||
      !fs::is_regular_file(installed / kBundleManifestName, ec)) {
    return tally;
  }
  const core::NoFollowFolder beside(parent);
  for (const std::string& name : beside.entry_names()) {
    // The claim is on the bare prefix, because the random part is unknown until mkdtemp has run;
    // one running installation therefore shields every matching folder in this parent. It is asked
    // anew for each name, as an installation may start during the sweep.
    if (is_update_folder_name(name) &&
        !core::is_temporary_target_claimed(parent / kUpdateFolderPrefix)) {
      beside.remove_tree(name, "updater", tally);
    }
  }
  return tally;
}

// An unreadable link gives an empty path, which install answers with the ENOENT text.
fs::path running_executable() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : path;
}

} // namespace zorlan::updates
