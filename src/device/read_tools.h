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
// The head of a file grep tests for a NUL byte; fs.read tests all it read.
inline constexpr std::size_t kBinaryProbeBytes = 8192;
// The most of one line grep keeps and searches; the rest of a longer line is read past.
inline constexpr std::size_t kGrepLineBytes = std::size_t{1} << 20;
inline constexpr std::size_t kGrepLineChars = 400;
inline constexpr std::uint64_t kReadLimit = 8388608;

FsResult<std::string> device_fs_list(const FsListArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_stat(const FsStatArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_read(const FsReadArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_find(const FsFindArgs& args, const Confinement& confinement);
FsResult<std::string> device_fs_grep(const FsGrepArgs& args, const Confinement& confinement);

} // namespace zorlan::device
