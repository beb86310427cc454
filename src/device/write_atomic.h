#pragma once

// Replacing a file inside a granted folder through a temporary sibling and a rename, all
// relative to the folder's descriptor. Not core::atomic_write: this one works on a folder
// descriptor beneath a grant and answers DeviceFsError.

#include "device/confinement.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace zorlan::device {

// A new file in the target's folder, under a short name of its own (".tmp-" and 12 letters or
// digits), made only where nothing (not even a link) stands at that name.
struct TemporarySibling {
  UniqueFd fd;
  std::string name;
};
FsResult<TemporarySibling> create_temporary_sibling(int folder_fd, mode_t mode);
// Renames the synced temporary file over `target_name` and syncs the folder; removes the
// temporary file when anything fails.
FsResult<void> replace_with_temporary(int folder_fd, TemporarySibling& temporary,
                                      std::string_view target_name);

// The whole new content of `target_name` in the open folder `folder_fd`. A regular file that was
// there keeps its mode; anything else gets a new file's (0666 less the umask).
FsResult<void> write_atomic(int folder_fd, std::string_view target_name, std::string_view bytes);

// Tests: the random part of the next temporary names.
void set_temporary_suffix_source_for_tests(std::function<std::string()> source);

} // namespace zorlan::device
