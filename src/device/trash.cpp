/*
 * Moves one confined item into the home trash by renaming it rather than copying its bytes. The
 * path is resolved and checked, the trash's two folders are created and opened, and the item's
 * parent is opened. Each candidate name is then claimed by creating its record in info, and the
 * item is renamed into files only once that record is written and synced. A failure after the
 * claim deletes the record again, and a name that is already taken leads to the next candidate.
 */
#include "device/trash.h"

#include "core/files.h"
#include "core/json_writer.h"
#include "device/change_tools.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 100;

// The name's stem and extension as the file tools split them: ".env" has no extension.
std::pair<std::string, std::string> split_name(const std::string& name) {
  // The last dot splits the name, so "a.tar.gz" gives "a.tar" and "gz", while "a." gives "a" and
  // an empty extension.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return {name, ""};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The trash record's Path: percent-encoded bytes, "/" kept.
std::string encode_path(const std::string& path) {
  // Works byte by byte: a space becomes %20 and the two UTF-8 bytes of "é" become %C3%A9.
  std::string out;
  for (char raw : path) {
    const auto c = static_cast<unsigned char>(raw);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string deletion_date(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  struct tm local {};
  ::localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01. The result is local
  // time without a zone.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Loops because a write may take only part of the bytes. On false, errno still holds the cause for
// the caller.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace

std::optional<fs::path> home_trash_folder() {
  // An empty value fails the '/' test as well and falls back to the home folder, as a relative one
  // does.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return fs::path(data) / "Trash";
  }
  auto home = home_folder();
  if (!home) {
    return std::nullopt;
  }
  return *home / ".local" / "share" / "Trash";
}

std::string timestamped_trash_name(const std::string& name, std::int64_t seconds, int attempt) {
  auto [stem, extension] = split_name(name);
  // A negative time is written as 0. For "a.txt" at 1700000000, attempt 0 gives "a 1700000000.txt"
  // and attempt 1 gives "a 1700000000 2.txt".
  std::string out = fmt::format("{} {}", stem, seconds < 0 ? 0 : seconds);
  if (attempt > 0) {
    out += fmt::format(" {}", attempt + 1);
  }
  if (!extension.empty()) {
    out += "." + extension;
  }
  return out;
}

FsResult<std::string> device_fs_trash(const FsPathArgs& args, const Confinement& confinement,
                                      std::int64_t now_unix_seconds) {
  auto item = confinement.resolve(args.path);
  if (!item) {
    return core::err_with(item.error());
  }
  if (confinement.holds_app_folder(item->path)) {
    return core::err_with(confinement.outside(args.path));
  }
  auto trash = home_trash_folder();
  if (!trash) {
    return core::err_with(DeviceFsError::internal("home directory unavailable"));
  }
  const std::string name = item->path.filename().native();
  if (name.empty()) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "cannot trash root"});
  }
  for (const char* part : {"files", "info"}) {
    if (auto made = core::create_folders(*trash / part); !made) {
      return core::err_with(DeviceFsError{codes::kInternal, made.error()});
    }
  }
  // The claims and the rename below go through these descriptors, so they keep hitting the same
  // two folders even if the trash path is changed meanwhile.
  UniqueFd files(::open((*trash / "files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd info(::open((*trash / "info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!files || !info) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  auto parent = confinement.open_parent(*item, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string record =
      fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", encode_path(item->path.native()),
                  deletion_date(now_unix_seconds));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The first round tries the item's own name, so the stamped names start one round later with
    // their own attempt 0.
    const std::string candidate =
        attempt == 0 ? name : timestamped_trash_name(name, now_unix_seconds, attempt - 1);
    // The record reserves the name: nothing already in the trash is ever replaced.
    const std::string info_name = candidate + ".trashinfo";
    UniqueFd reserved(::openat(info.get(), info_name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!reserved) {
      if (errno == EEXIST) {
        continue;
      }
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    auto forget = [&] { ::unlinkat(info.get(), info_name.c_str(), 0); };
    // The record must be complete before the item arrives. errno is saved first because the unlink
    // in forget may overwrite it.
    if (!write_all(reserved.get(), record) || core::sync_retrying(reserved.get()) != 0) {
      const int error = errno;
      forget();
      return core::err_with(DeviceFsError::from_errno(error));
    }
    // files can hold an entry that has no record. The rename then fails with EEXIST instead of
    // replacing it, and the next name is tried.
    if (::renameat2(parent->fd.get(), parent->name.c_str(), files.get(), candidate.c_str(),
                    RENAME_NOREPLACE) != 0) {
      const int error = errno;
      forget();
      if (error == EEXIST) {
        continue;
      }
      return core::err_with(DeviceFsError::from_errno(error));
    }
    std::string out;
    core::json::Writer w(out, core::json::Style::Compact);
    w.begin_object();
    w.key("path");
    w.string(confinement.display()(item->path));
    w.key("trashedTo");
    // The item has already moved, so a failure to resolve the trash path only changes how it is
    // shown and is not reported as an error.
    std::error_code ec;
    const fs::path shown_trash = fs::canonical(*trash, ec);
    w.string(confinement.display()((ec ? *trash : shown_trash) / "files" / candidate));
    w.end_object();
    return out;
  }
  // Reached only when all the candidate names were taken.
  return core::err_with(DeviceFsError::from_errno(EEXIST));
}

} // namespace zorlan::device
