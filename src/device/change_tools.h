#pragma once

// The tools that change files inside the grants: write, patch, mkdir, copy and move. Each
// answers its result as JSON text, or a DeviceFsError.

#include "device/confinement.h"
#include "device/tool_args.h"

#include <string>

namespace zorlan::device {

inline constexpr std::uint64_t kPatchLimit = 8388608;
// The largest file fs.copy copies; beyond it the copy would hold its lane for minutes.
inline constexpr std::uint64_t kCopyLimit = std::uint64_t{1} << 30;

FsResult<std::string> device_fs_write(const FsWriteArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_patch(const FsPatchArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_mkdir(const FsPathArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_copy(const FsCopyArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_move(const FsCopyArgs& args, const Confinement& confinement);

} // namespace zorlan::device
