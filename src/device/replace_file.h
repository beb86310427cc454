#pragma once

// Replacing a file the user chose: the new content goes to a new file beside it, is synced and
// renamed over it, so a failed write leaves the old file as it was. A file that was there keeps
// its mode; a new one gets the mode the user's other new files get (0666 less the umask). A
// link at the chosen path is written through to its target, as a save dialog's user expects,
// but only when that target lies where the user may write.

#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace zorlan::device {

// Fails with the system's text ("{description} (os error {n})"), or says why a link at `path`
// is not followed; the temporary file is gone then and `path` untouched.
core::Status replace_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace zorlan::device
