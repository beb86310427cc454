#pragma once

// Opening a path inside an open granted folder so that nothing changed on disk since the path
// was checked can lead it elsewhere: the path is taken one component at a time from the folder's
// descriptor, never through a link (openat2 with RESOLVE_BENEATH where the kernel has it, else
// openat with O_NOFOLLOW), and every folder on the way is shown to a check before it is used.

#include "device/unique_fd.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace zorlan::device {

// What a file is, whatever its name: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
inline FileId file_id(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

// Called before each step: the open folder (by identity) and the name about to be taken from
// it. Answers 0 to go on, or the errno value that refuses the step.
using StepCheck = std::function<int(const FileId& folder, std::string_view name)>;

// Opens the folder `relative` (empty: `root_fd` itself) beneath `root_fd`. Fails with an errno
// value: ELOOP or ENOTDIR when a component is a link or no folder, EXDEV for a component that
// could climb out ("." or ".."), or what `check` answered.
int open_folder_beneath(int root_fd, const std::filesystem::path& relative, const StepCheck& check,
                        UniqueFd& out);

// Opens `name` in the open folder `folder_fd`, never through a link (a link answers ELOOP).
// `status` receives what was opened. A device, pipe or socket is never opened for data: it
// answers a path-only descriptor whatever `flags` asked, so that its status can be reported
// and opening it has no effect. `flags` with O_PATH asks for a path-only descriptor anyway.
int open_entry_in(int folder_fd, std::string_view name, int flags, UniqueFd& out,
                  struct stat& status);

// Which method is in use, for the log line and for tests.
enum class BeneathMethod { openat2, checked_open };
BeneathMethod beneath_method();

} // namespace zorlan::device
