#include "app/pet_media_paths.h"

#include "core/files.h"
#include "core/path_text.h"
#include "core/text.h"
#include "pets/pet_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <system_error>
#include <unistd.h>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// `text` resolved, when it names an existing regular file inside `root` (already resolved).
bool lies_inside(const fs::path& root, const std::string& text) {
  const auto path = core::path_from_text(text);
  if (!path || !path->is_absolute() || !is_existing_regular_file(*path)) {
    return false;
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(*path, ec);
  if (ec) {
    return false;
  }
  const auto [in_root, in_path] =
      std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  return in_root == root.end() && in_path != resolved.end();
}

core::Status fail_with(const std::error_code& ec) {
  return core::err(core::error_code_text(ec));
}

} // namespace

core::Status require_pet_media_files(const core::Result<core::AppFolders>& folders,
                                     std::string_view pet_id,
                                     const std::vector<std::string>& paths) {
  if (paths.empty()) {
    return {};
  }
  auto folder = pets::pet_assets_dir(folders, pet_id);
  if (!folder) {
    return core::err(folder.error());
  }
  // A folder that does not exist holds no file, so every path is refused below.
  std::error_code ec;
  const fs::path root = fs::canonical(*folder, ec);
  for (const std::string& path : paths) {
    if (ec || !lies_inside(root, path)) {
      return core::err(fmt::format("Pet media must be a file in the pet's own folder: {}", path));
    }
  }
  return {};
}

core::Status copy_file_via_temporary(const core::RegularFile& source, const fs::path& target) {
  if (source.is_file_at(target)) {
    return {};
  }
  // A fresh name made here can never be the source, so removing it on failure is safe.
  const fs::path pattern = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
  std::string name = pattern.string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return core::err(core::os_error_text(errno));
  }
  const fs::path temporary(name);
  auto abandon = [&](core::Status failure) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return failure;
  };
  if (auto copied = source.copy_to(fd); !copied) {
    ::close(fd);
    return abandon(copied);
  }
  if (core::sync_retrying(fd) != 0) {
    const int sync_errno = errno;
    ::close(fd);
    return abandon(core::err(core::os_error_text(sync_errno)));
  }
  ::close(fd);
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    return abandon(fail_with(ec));
  }
  return {};
}

std::optional<std::string> file_extension(const fs::path& path) {
  const std::string extension = path.filename().extension().string();
  if (extension.empty()) {
    return std::nullopt;
  }
  std::string text = extension.substr(1);
  if (core::utf8_lossy(text) != text) {
    return std::nullopt;
  }
  return text;
}

bool is_existing_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

} // namespace zorlan::app
