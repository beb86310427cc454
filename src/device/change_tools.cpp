#include "device/change_tools.h"

#include "core/json_writer.h"
#include "device/file_copy.h"
#include "device/lenient_base64.h"
#include "device/utf8_text.h"
#include "device/write_atomic.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

DeviceFsError invalid(std::string message) {
  return {codes::kInvalidArgs, std::move(message)};
}

std::string path_result(std::string_view key, const std::string& path, std::string_view count_key,
                        std::uint64_t count) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key(key);
  w.string(path);
  if (!count_key.empty()) {
    w.key(count_key);
    w.unsigned_integer(count);
  }
  w.end_object();
  return out;
}

std::string copy_result(const std::string& src, const std::string& dst, std::uint64_t bytes) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("src");
  w.string(src);
  w.key("dst");
  w.string(dst);
  w.key("bytes");
  w.unsigned_integer(bytes);
  w.end_object();
  return out;
}

int read_all(int fd, std::string& out) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return 0;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool exists_following(int folder_fd, const std::string& name, struct stat& st) {
  return ::fstatat(folder_fd, name.c_str(), &st, 0) == 0;
}

} // namespace

FsResult<ParentFolder> open_parent(const Resolved& resolved, const Confinement& confinement,
                                   std::string_view path_text) {
  if (resolved.relative.empty()) {
    // The grant itself: the user chose it, so its own folder may be changed too.
    UniqueFd fd(::open(resolved.root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    return ParentFolder{std::move(fd), resolved.root.filename().native()};
  }
  auto fd = confinement.open(resolved.root, resolved.relative.parent_path(), O_RDONLY | O_DIRECTORY,
                             path_text);
  if (!fd) {
    return core::err_with(fd.error());
  }
  return ParentFolder{std::move(*fd), resolved.relative.filename().native()};
}

FsResult<std::string> device_fs_write(const FsWriteArgs& args, const Confinement& confinement) {
  if (args.content && args.base64) {
    return core::err_with(invalid("content and base64 are mutually exclusive"));
  }
  if (!args.content && !args.base64) {
    return core::err_with(invalid("content or base64 is required"));
  }
  std::string bytes;
  if (args.content) {
    bytes = *args.content;
  } else if (auto decoded = decode_lenient_base64(*args.base64)) {
    bytes = std::move(*decoded);
  } else {
    return core::err_with(invalid("invalid base64"));
  }
  auto target = confinement.resolve_for_write(args.path, args.create_parents);
  if (!target) {
    return core::err_with(target.error());
  }
  auto parent = open_parent(*target, confinement, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string shown = confinement.display()(target->path);
  struct stat st {};
  if (exists_following(parent->fd.get(), parent->name, st)) {
    if (!args.overwrite) {
      return core::err_with(DeviceFsError{codes::kAlreadyExists,
                                          fmt::format("{} already exists (set overwrite)", shown)});
    }
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) {
      return core::err_with(
          DeviceFsError{codes::kNotAFile, fmt::format("{} is a directory", shown)});
    }
  }
  if (auto written = write_atomic(parent->fd.get(), parent->name, bytes); !written) {
    return core::err_with(written.error());
  }
  return path_result("path", shown, "bytesWritten", bytes.size());
}

FsResult<std::string> device_fs_patch(const FsPatchArgs& args, const Confinement& confinement) {
  auto target = confinement.resolve(args.path);
  if (!target) {
    return core::err_with(target.error());
  }
  if (args.old_string.empty()) {
    return core::err_with(invalid("oldString must not be empty"));
  }
  auto fd =
      confinement.open(target->root, target->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kPatchLimit) {
    return core::err_with(
        DeviceFsError{codes::kUnsupported, "patch only works on text files up to 8 MiB"});
  }
  std::string text;
  if (int error = read_all(fd->get(), text); error != 0) {
    return core::err_with(DeviceFsError::from_errno(error));
  }
  if (!utf8::check(text).ok) {
    return core::err_with(DeviceFsError{codes::kUnsupported, "file is not UTF-8 text"});
  }
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(args.old_string); at != std::string::npos;
       at = text.find(args.old_string, at + args.old_string.size())) {
    found.push_back(at);
  }
  if (found.empty()) {
    return core::err_with(DeviceFsError{codes::kNotFound, "oldString not found in file"});
  }
  if (found.size() > 1 && !args.replace_all) {
    return core::err_with(invalid(
        fmt::format("oldString occurs {} times; add context or set replaceAll", found.size())));
  }
  std::string changed;
  changed.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at : found) {
    changed.append(text, from, at - from);
    changed += args.new_string;
    from = at + args.old_string.size();
  }
  changed.append(text, from);
  auto parent = open_parent(*target, confinement, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  if (auto written = write_atomic(parent->fd.get(), parent->name, changed); !written) {
    return core::err_with(written.error());
  }
  return path_result("path", confinement.display()(target->path), "replacements",
                     args.replace_all ? found.size() : 1);
}

FsResult<std::string> device_fs_mkdir(const FsPathArgs& args, const Confinement& confinement) {
  auto target = confinement.resolve_for_write(args.path, true);
  if (!target) {
    return core::err_with(target.error());
  }
  auto parent = open_parent(*target, confinement, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string shown = confinement.display()(target->path);
  struct stat st {};
  if (!exists_following(parent->fd.get(), parent->name, st)) {
    if (::mkdirat(parent->fd.get(), parent->name.c_str(), 0777) != 0 && errno != EEXIST) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  } else if (!S_ISDIR(st.st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kAlreadyExists, fmt::format("{} exists and is a file", shown)});
  }
  return path_result("path", shown, {}, 0);
}

FsResult<std::string> device_fs_copy(const FsCopyArgs& args, const Confinement& confinement) {
  auto source = confinement.resolve(args.src);
  if (!source) {
    return core::err_with(source.error());
  }
  auto from =
      confinement.open(source->root, source->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, args.src);
  if (!from) {
    return core::err_with(from.error());
  }
  struct stat src_st {};
  if (::fstat(from->get(), &src_st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (!S_ISREG(src_st.st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kNotAFile, fmt::format("{} is not a regular file", args.src)});
  }
  auto target = confinement.resolve_for_write(args.dst, false);
  if (!target) {
    return core::err_with(target.error());
  }
  auto parent = open_parent(*target, confinement, args.dst);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string src_shown = confinement.display()(source->path);
  const std::string dst_shown = confinement.display()(target->path);
  struct stat dst_st {};
  if (::fstatat(parent->fd.get(), parent->name.c_str(), &dst_st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!args.overwrite) {
      return core::err_with(
          DeviceFsError{codes::kAlreadyExists, fmt::format("{} already exists", dst_shown)});
    }
    // The same file under another name (or the same one): copying onto it changes nothing.
    struct stat followed {};
    if (exists_following(parent->fd.get(), parent->name, followed) &&
        followed.st_dev == src_st.st_dev && followed.st_ino == src_st.st_ino) {
      return copy_result(src_shown, dst_shown, static_cast<std::uint64_t>(src_st.st_size));
    }
  }
  // Into a temporary sibling first, so a failed copy leaves an existing destination whole.
  auto temporary = create_temporary_sibling(parent->fd.get(), 0600);
  if (!temporary) {
    return core::err_with(temporary.error());
  }
  if (int error = copy_file_data(from->get(), temporary->fd.get(), src_st.st_size); error != 0) {
    temporary->fd.reset();
    ::unlinkat(parent->fd.get(), temporary->name.c_str(), 0);
    return core::err_with(DeviceFsError::from_errno(error));
  }
  copy_file_metadata(from->get(), temporary->fd.get(), src_st);
  if (auto replaced = replace_with_temporary(parent->fd.get(), *temporary, parent->name);
      !replaced) {
    return core::err_with(replaced.error());
  }
  return copy_result(src_shown, dst_shown, static_cast<std::uint64_t>(src_st.st_size));
}

FsResult<std::string> device_fs_move(const FsCopyArgs& args, const Confinement& confinement) {
  auto source = confinement.resolve(args.src);
  if (!source) {
    return core::err_with(source.error());
  }
  if (confinement.holds_app_folder(source->path)) {
    return core::err_with(confinement.outside(args.src));
  }
  auto from = open_parent(*source, confinement, args.src);
  if (!from) {
    return core::err_with(from.error());
  }
  struct stat src_st {};
  if (::fstatat(from->fd.get(), from->name.c_str(), &src_st, AT_SYMLINK_NOFOLLOW) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  const std::uint64_t bytes =
      S_ISREG(src_st.st_mode) ? static_cast<std::uint64_t>(src_st.st_size) : 0;
  auto target = confinement.resolve_for_write(args.dst, false);
  if (!target) {
    return core::err_with(target.error());
  }
  auto to = open_parent(*target, confinement, args.dst);
  if (!to) {
    return core::err_with(to.error());
  }
  const std::string dst_shown = confinement.display()(target->path);
  struct stat dst_st {};
  if (!args.overwrite && exists_following(to->fd.get(), to->name, dst_st)) {
    return core::err_with(
        DeviceFsError{codes::kAlreadyExists, fmt::format("{} already exists", dst_shown)});
  }
  if (::renameat(from->fd.get(), from->name.c_str(), to->fd.get(), to->name.c_str()) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  return copy_result(confinement.display()(source->path), dst_shown, bytes);
}

} // namespace zorlan::device
