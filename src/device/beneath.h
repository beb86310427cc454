#pragma once

// Opening a path inside an open granted folder so that it cannot lead outside it, whatever
// changed on disk since the path was checked: openat2 with RESOLVE_BENEATH where the kernel
// allows it, otherwise an open checked afterwards against the resolved file.

#include "device/unique_fd.h"

#include <filesystem>
#include <functional>
#include <sys/types.h>

namespace zorlan::device {

// Opens `relative` (empty: the folder itself) below `root_fd`, the open folder `root`.
// Fails with an errno value; EXDEV means the path led outside the folder. With `no_links`
// no link at all is followed on the way (walks, which never enter links).
int open_beneath(int root_fd, const std::filesystem::path& root,
                 const std::filesystem::path& relative, int flags, UniqueFd& out,
                 bool no_links = false);

// Which method is in use, for the log line and for tests.
enum class BeneathMethod { openat2, checked_open };
BeneathMethod beneath_method();
// Tests: forces the fallback (or not) as if the kernel refused openat2.
void force_beneath_method_for_tests(BeneathMethod method);

// Tests: runs between a path's resolution and the first use of it, where another program could
// swap a folder on the path for a link.
void set_after_resolve_hook_for_tests(std::function<void()> hook);
void run_after_resolve_hook();

} // namespace zorlan::device
