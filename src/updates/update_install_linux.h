#pragma once

// Replaces the installed application folder with a verified update in one atomic exchange:
// the installed path holds one whole folder, old or new, at every moment, and a new folder
// that turns out invalid in place is exchanged back.
//
// Blocking: runs on the blocking pool, under the installation command's lock.

#include "core/no_follow_folder.h"
#include "core/result.h"
#include "updates/update_progress.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zorlan::updates {

inline constexpr std::string_view kRequiresInstalledBundle =
    "Updater requires an installed app bundle";
inline constexpr std::string_view kInvalidInstalledLocation = "Invalid installed app location";
inline constexpr std::string_view kRollbackFailed =
    "Update rollback failed; original app backup retained";
inline constexpr std::string_view kUpdateFolderPrefix = ".corvel-update-";
// The old folder kept after a failed rollback is renamed so: no sweep takes it for a leftover.
inline constexpr std::string_view kKeptFolderPrefix = ".corvel-update-kept-";

// Exchanges two file system entries atomically (renameat2 with RENAME_EXCHANGE); the
// system's error text on failure (for instance across file systems).
core::Status swap(const std::filesystem::path& a, const std::filesystem::path& b);

using SwapFunction =
    std::function<core::Status(const std::filesystem::path&, const std::filesystem::path&)>;

struct InstallTarget {
  // The running executable's path, as read at start-up (after an exchange, the path of the
  // new executable; the one running may already be gone).
  std::filesystem::path executable;
  // Tests inject a failing exchange; the real one otherwise.
  SwapFunction swap_entries = swap;
};

// Swaps `installed` and `fresh`, validates what is now installed, and swaps back when it is
// invalid. `temporary` is deleted afterwards, except when the swap back fails: then it keeps
// the old folder, is renamed to kKeptFolderPrefix and the same six characters, and the text
// says so.
core::Status exchange(const InstallTarget& target, const std::filesystem::path& installed,
                      const std::filesystem::path& fresh, const std::filesystem::path& temporary,
                      std::string_view identifier, std::string_view version);

// The installed folder is the executable's folder when it holds "app.json".
core::Status install(const InstallTarget& target, std::string_view payload,
                     std::string_view identifier, std::string_view version,
                     const UpdateProgress& progress);

// The working folders that killed installations left beside `installed` (kUpdateFolderPrefix
// and six letters or digits), each removed without following a link; the folder of an
// installation running in this process is left alone. Nothing when `installed` is no installed
// application folder (no "app.json"): then its parent is no place of ours.
core::RemovalTally sweep_update_leftovers(const std::filesystem::path& installed);

// The executable path of this process, read from /proc/self/exe.
std::filesystem::path running_executable();

} // namespace zorlan::updates
