#pragma once

// Moving a file out of the way without ever replacing another: copies set aside in the same
// millisecond must not overwrite each other.

#include "core/result.h"

#include <filesystem>

namespace zorlan::core {

// Renames `from` to `base`, or, when something (even a link) already stands there, to `base`
// followed by "-1", "-2", and so on. Nothing at a taken name is replaced or followed. Answers the
// name used; fails with the system's error text.
Result<std::filesystem::path> rename_to_free_name(const std::filesystem::path& from,
                                                  const std::filesystem::path& base);

} // namespace zorlan::core
