#pragma once

// Replacing a file the user chose: the new content goes to a new file beside it, is synced and
// renamed over it, so a failed write leaves the old file as it was.

#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace zorlan::device {

// Fails with the system's text ("{description} (os error {n})"); the temporary file is gone
// then and `path` untouched.
core::Status replace_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace zorlan::device
