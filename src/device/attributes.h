#pragma once

// Extended attributes and tags of an entry inside a grant, through the kernel's attribute
// calls on a descriptor opened beneath the grant. Tags are the freedesktop "user.xdg.tags"
// attribute that file managers show: names separated by commas.

#include "device/confinement.h"
#include "device/tool_args.h"

#include <optional>
#include <string>
#include <vector>

namespace zorlan::device {

inline constexpr std::size_t kListedAttributeChars = 2000;
inline constexpr const char* kTagsAttribute = "user.xdg.tags";

// {"path":…,"attrs":{name: value, …}}: list (no name), read one, write (value) or delete
// (remove). Names of the system's own namespaces are never written or deleted.
FsResult<std::string> device_fs_xattr(const FsXattrArgs& args, const Confinement& confinement);

// {"path":…,"tags":[…]}: reads the tags, or with `set` replaces them (an empty list removes the
// attribute).
FsResult<std::string> device_fs_tags(const FsTagsArgs& args, const Confinement& confinement);

// "a, b,,c" → [a, b, c].
std::vector<std::string> split_tags(std::string_view value);

} // namespace zorlan::device
