#pragma once

// Copying one open file's data and metadata into another open file.

#include <functional>
#include <sys/stat.h>

namespace zorlan::device {

// The first `size` bytes: a clone where the volume can make one, else the stretches that hold
// data (copy_file_range, else read and write), holes left holes; 0 or an errno value.
int copy_file_data(int from, int to, off_t size);
// Permission bits, times and extended attributes (ACLs among them); what the user may not set
// is skipped.
void copy_file_metadata(int from, int to, const struct stat& source);

} // namespace zorlan::device
