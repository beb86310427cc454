/*
 * Reads and changes the extended attributes of one entry and answers in JSON. Both tools first
 * refuse bad arguments that can be judged without the entry, then resolve and open the path
 * through the confinement, and from there work on the descriptor, so a rename of the path in
 * between does not redirect the call. The tags tool applies the same steps to a single attribute
 * whose value is a comma-separated list.
 */
#include "device/attributes.h"

#include "core/json_writer.h"
#include "core/text.h"
#include "core/utf8_text.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>
#include <sys/xattr.h>

namespace zorlan::device {
namespace {

namespace json = core::json;

// `fd` serves the attribute calls; `resolved` is kept for the path shown in the answer.
struct Opened {
  Resolved resolved;
  UniqueFd fd;
};

// Readable, not O_PATH: the attribute calls refuse path-only descriptors. Non-blocking, so that
// a pipe standing at the name cannot hold the call.
// With `change`, a place that runs code is refused while the user has not let the assistant
// run code, as for every tool that changes files.
FsResult<Opened> open_entry(const std::string& path, const Confinement& confinement, bool change) {
  auto resolved = confinement.resolve(path);
  if (!resolved) {
    return core::err_with(resolved.error());
  }
  // Checked before the open, so a refused change never gets a descriptor. The error is built with
  // the path as the caller wrote it.
  if (change) {
    if (auto allowed = confinement.may_change(*resolved, path); !allowed) {
      return core::err_with(allowed.error());
    }
  }
  auto fd = confinement.open(resolved->root, resolved->relative,
                             O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, path,
                             change ? Confinement::Use::change : Confinement::Use::read);
  if (!fd) {
    return core::err_with(fd.error());
  }
  return Opened{std::move(*resolved), std::move(*fd)};
}

// The value's bytes; an errno value on failure.
core::Result<std::string, int> get(int fd, const std::string& name) {
  std::string value;
  while (true) {
    // A null buffer of size 0 asks only for the length. Should the value shrink before the second
    // call, the resize to `got` cuts off the surplus.
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) {
      return core::err_with(errno);
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) { // ERANGE: the value grew between the two calls
      return core::err_with(errno);
    }
  }
}

core::Result<std::vector<std::string>, int> names(int fd) {
  std::string buffer;
  while (true) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      return core::err_with(errno);
    }
    buffer.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      break;
    }
    // As in get(), ERANGE means the list outgrew the buffer, so the size is asked for again.
    if (errno != ERANGE) {
      return core::err_with(errno);
    }
  }
  std::vector<std::string> out;
  // Names come back to back, each ended by a NUL: in "user.a\0user.b\0" the first runs from 0 to 6
  // and the next starts at 7. The min() stops at the buffer's end if no NUL is found.
  for (std::size_t start = 0; start < buffer.size();) {
    const std::size_t end = std::min(buffer.find('\0', start), buffer.size());
    if (end > start) {
      out.emplace_back(buffer, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

// The kernel's own namespaces and the marks that guard downloaded files stay as they are.
bool protected_name(std::string_view name) {
  for (std::string_view prefix : {"security.", "system.", "trusted."}) {
    if (name.starts_with(prefix)) {
      return true;
    }
  }
  return name == "com.apple.quarantine" || name == "com.apple.provenance";
}

std::string answer(const Opened& opened, const Confinement& confinement,
                   const std::map<std::string, std::string>& attrs) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("path");
  w.string(confinement.display()(opened.resolved.path));
  w.key("attrs");
  w.begin_object();
  // The map yields names in byte order, whatever order the kernel listed them in.
  for (const auto& [name, value] : attrs) {
    w.key(name);
    w.string(value);
  }
  w.end_object();
  w.end_object();
  return out;
}

std::string tags_answer(const Opened& opened, const Confinement& confinement,
                        const std::vector<std::string>& tags) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("path");
  w.string(confinement.display()(opened.resolved.path));
  w.key("tags");
  w.begin_array();
  for (const auto& tag : tags) {
    w.string(tag);
  }
  w.end_array();
  w.end_object();
  return out;
}

std::string trim_end(std::string_view text) {
  // The trimmer cuts both ends, so the leading part is put back: in "  ab " the trimmed view
  // starts at offset 2, and the first 2 + 2 bytes are kept. The subtraction needs that view to
  // point into `text`.
  const std::string_view trimmed = core::trim_white_space(text);
  const std::size_t lead =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - text.data());
  return std::string(text.substr(0, lead + trimmed.size()));
}

} // namespace

std::vector<std::string> split_tags(std::string_view value) {
  std::vector<std::string> tags;
  // With <=, an empty value or one ending in a comma gets a last empty piece, which is dropped
  // like other blank ones. Order and duplicates are kept.
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t end = std::min(value.find(',', start), value.size());
    const std::string_view tag = core::trim_white_space(value.substr(start, end - start));
    if (!tag.empty()) {
      tags.emplace_back(tag);
    }
    start = end + 1;
  }
  return tags;
}

FsResult<std::string> device_fs_xattr(const FsXattrArgs& args, const Confinement& confinement) {
  // Only changes are refused here; a protected name can still be asked for by a read. Without a
  // name, `remove` and `value` have no effect and the call lists.
  if (args.name && (args.remove || args.value) && protected_name(*args.name)) {
    return core::err_with(DeviceFsError{codes::kPermissionRequired,
                                        fmt::format("{} may not be changed", *args.name)});
  }
  auto opened = open_entry(args.path, confinement, args.name && (args.remove || args.value));
  if (!opened) {
    return core::err_with(opened.error());
  }
  const int fd = opened->fd.get();
  std::map<std::string, std::string> attrs;
  if (!args.name) {
    auto listed = names(fd);
    if (!listed) {
      return core::err_with(DeviceFsError::from_errno(listed.error()));
    }
    for (const auto& name : *listed) {
      auto value = get(fd, name);
      if (!value) {
        continue; // removed since it was listed
      }
      // Needs a name of its own, because the trimmed and shortened views below point into it. The
      // limit counts characters, so it never splits a sequence.
      const std::string text = core::utf8_lossy(*value);
      attrs[core::utf8_lossy(name)] =
          std::string(core::utf8::first_chars(core::trim_white_space(text), kListedAttributeChars));
    }
  } else if (args.remove) {
    // Removal wins when a value is given too. A missing attribute is an error here, and success
    // answers with empty "attrs".
    if (::fremovexattr(fd, args.name->c_str()) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  } else if (!args.value) {
    auto value = get(fd, *args.name);
    if (!value) {
      return core::err_with(DeviceFsError::from_errno(value.error()));
    }
    // Read by name, the value is not cut to the listing limit and keeps its leading white space.
    attrs[*args.name] = trim_end(core::utf8_lossy(*value));
  } else {
    // Flags of 0 create the attribute or replace the one there.
    if (::fsetxattr(fd, args.name->c_str(), args.value->data(), args.value->size(), 0) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    attrs[*args.name] = *args.value;
  }
  return answer(*opened, confinement, attrs);
}

FsResult<std::string> device_fs_tags(const FsTagsArgs& args, const Confinement& confinement) {
  if (args.set) {
    for (const auto& tag : *args.set) {
      // A comma inside a tag would split it on the next read: "a,b" would return as two tags.
      if (tag.find(',') != std::string::npos) {
        return core::err_with(DeviceFsError{codes::kInvalidArgs, "tag must not contain ','"});
      }
    }
  }
  auto opened = open_entry(args.path, confinement, args.set.has_value());
  if (!opened) {
    return core::err_with(opened.error());
  }
  const int fd = opened->fd.get();
  if (!args.set) {
    auto value = get(fd, kTagsAttribute);
    // ENODATA means the entry has no tags, which is answered as an empty list.
    if (!value && value.error() != ENODATA) {
      return core::err_with(DeviceFsError::from_errno(value.error()));
    }
    return tags_answer(*opened, confinement,
                       value ? split_tags(core::utf8_lossy(*value)) : std::vector<std::string>{});
  }
  if (args.set->empty()) {
    // Clearing tags that are not there counts as success, so the call can be repeated.
    if (::fremovexattr(fd, kTagsAttribute) != 0 && errno != ENODATA) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  } else {
    const std::string joined = fmt::format("{}", fmt::join(*args.set, ","));
    if (::fsetxattr(fd, kTagsAttribute, joined.data(), joined.size(), 0) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  }
  // The list is echoed as given, not read back; a later read trims the white space around each
  // tag.
  return tags_answer(*opened, confinement, *args.set);
}

} // namespace zorlan::device
