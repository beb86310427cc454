#pragma once

// The five tools that look at files inside the grants: list, stat, read, find and grep. Each
// answers its result as JSON text, or a DeviceFsError.

#include "device/confinement.h"
#include "device/tool_args.h"

#include <cstdint>
#include <string>

namespace zorlan::device {

inline constexpr std::uint64_t kWalkVisitLimit = 200000;
inline constexpr std::uint64_t kGrepFileLimit = 4194304;
inline constexpr std::size_t kBinaryProbeBytes = 8192;
inline constexpr std::size_t kGrepLineChars = 400;
inline constexpr std::uint64_t kReadLimit = 8388608;

FsResult<std::string> device_fs_list(const FsListArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_stat(const FsStatArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_read(const FsReadArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_find(const FsFindArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_grep(const FsGrepArgs& args, const Confinement& confinement);

} // namespace zorlan::device
