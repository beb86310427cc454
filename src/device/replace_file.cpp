#include "device/replace_file.h"

#include "device/unique_fd.h"
#include "device/write_atomic.h"

#include <cerrno>
#include <fcntl.h>

namespace zorlan::device {

core::Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return core::err(DeviceFsError::from_errno(EISDIR).message);
  }
  const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    return core::err(DeviceFsError::from_errno(errno).message);
  }
  // A uniquely named temporary opened exclusively (never core::atomic_write's fixed ".tmp",
  // which could be a file of the user's), synced, then renamed over the target.
  auto written = write_atomic(folder.get(), name, bytes);
  if (!written) {
    return core::err(written.error().message);
  }
  return {};
}

} // namespace zorlan::device
