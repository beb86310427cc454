/*
 * Decides whether stored media paths name regular files inside a pet's asset folder, and brings an
 * opened file into place by filling a hidden temporary beside the target and renaming it. The name
 * checks further down work on text alone and mirror the patterns that the copy and the imports
 * write, so a pattern changed on one side must change on the other. No state is kept between
 * calls.
 */
#include "app/pet_media_paths.h"

#include "core/files.h"
#include "core/path_text.h"
#include "core/temporary_claims.h"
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
  // A relative path is refused before it is resolved, because canonical would complete it from the
  // process's current directory.
  const auto path = core::path_from_text(text);
  if (!path || !path->is_absolute() || !is_existing_regular_file(*path)) {
    return false;
  }
  std::error_code ec;
  const fs::path resolved = fs::canonical(*path, ec);
  if (ec) {
    return false;
  }
  // The comparison goes by whole path components, not characters: with a root of /d/pets/a, the
  // file /d/pets/ab/x.png stops at "a" against "ab" and is refused. The second condition asks for
  // at least one component below the root.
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
    // `ec` still holds the outcome of resolving the folder; lies_inside keeps an error code of its
    // own.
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
  const core::TemporaryClaim claim(target);
  // A fresh name made here can never be the source, so removing it on failure is safe.
  const fs::path pattern = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
  // mkostemp replaces the X's in place, so it needs a writable buffer, and `name` is the real file
  // name only after the call: ".a.jpg.XXXXXX" may become ".a.jpg.k3Z9aQ".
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
  // Synced before the rename; otherwise a power loss could leave the target's name on a file whose
  // bytes never reached the disk.
  if (core::sync_retrying(fd) != 0) {
    // Saved first, since close may overwrite errno.
    const int sync_errno = errno;
    ::close(fd);
    return abandon(core::err(core::os_error_text(sync_errno)));
  }
  ::close(fd);
  std::error_code ec;
  // Both names are in one folder, hence on one file system, which lets the rename replace the
  // target in a single step.
  fs::rename(temporary, target, ec);
  if (ec) {
    return abandon(fail_with(ec));
  }
  return {};
}

namespace {

bool all_of(std::string_view text, bool (*accepted)(char)) {
  // The standard all_of is true for an empty range, so emptiness is refused separately.
  return !text.empty() && std::ranges::all_of(text, accepted);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_lower_alnum(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z');
}

bool is_alnum(char c) {
  return is_lower_alnum(c) || (c >= 'A' && c <= 'Z');
}

bool is_copy_extension(std::string_view extension) {
  return extension.size() <= 5 && all_of(extension, is_lower_alnum);
}

} // namespace

std::optional<std::string_view> copy_temporary_target(std::string_view name) {
  constexpr std::size_t kRandomLength = 6; // mkostemp's "XXXXXX"
  // The shortest match has nine characters: a dot, one character of target name, a dot and six
  // random ones. ".a.k3Z9aQ" has its second dot at index 2 and yields "a".
  if (name.size() < 2 + kRandomLength + 1 || name.front() != '.') {
    return std::nullopt;
  }
  const std::string_view random = name.substr(name.size() - kRandomLength);
  const std::size_t dot = name.size() - kRandomLength - 1;
  if (name[dot] != '.' || !all_of(random, is_alnum)) {
    return std::nullopt;
  }
  // The result is a view into `name` and is valid only as long as the caller's text.
  return name.substr(1, dot - 1);
}

bool is_source_photo_name(std::string_view name) {
  constexpr std::string_view kPrefix = "source-photo-";
  if (!name.starts_with(kPrefix)) {
    return false;
  }
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  const std::size_t dot = name.find('.');
  // For "source-photo-1700-2.jpg" the rest is "1700-2.jpg", with the dash at 4 and the dot at 6,
  // giving "1700", "2" and "jpg". Testing dash < dot first keeps the unsigned length dot - dash -
  // 1 from wrapping. The first dot is used, so a second one lands in the extension and is refused
  // there.
  return dash != std::string_view::npos && dot != std::string_view::npos && dash < dot &&
         all_of(name.substr(0, dash), is_digit) &&
         all_of(name.substr(dash + 1, dot - dash - 1), is_digit) &&
         is_copy_extension(name.substr(dot + 1));
}

bool is_pet_video_copy_name(std::string_view name) {
  constexpr std::string_view kPrefix = "current-pet.";
  return name.starts_with(kPrefix) && is_copy_extension(name.substr(kPrefix.size()));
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
  // With an error code the query answers false for a path it cannot examine, where the other
  // overload would throw.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

} // namespace zorlan::app
