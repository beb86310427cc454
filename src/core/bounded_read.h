#pragma once

// Reading an open file to its end, but never more than a limit, whatever it holds.

#include <cstddef>
#include <string>

namespace zorlan::core {

// Appends to `out` until the end of `fd` or until `out` holds `limit` bytes; 0, or the errno
// value of a failed read (what was read before it stays in `out`).
int read_up_to(int fd, std::size_t limit, std::string& out);

} // namespace zorlan::core
