#pragma once

// Where the links of an unpacked update lead once they are on disk. Each link's own target may
// look harmless ("a/.."), yet read through the other links beside it ("a -> .") climb above
// the bundle: only resolving them as the file system will can tell.

#include "core/result.h"

#include <filesystem>

namespace zorlan::updates {

// Succeeds when every link under `top` (an unpacked bundle's folder, itself no link), followed
// the way the system follows it through any other links, stays inside `top` or ends at a name
// that does not exist there. A link that climbs above `top`, is absolute, or goes round in a
// loop fails with the link's path relative to `top`.
core::Status links_stay_inside(const std::filesystem::path& top);

} // namespace zorlan::updates
