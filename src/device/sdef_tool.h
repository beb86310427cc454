#pragma once

// An application's scripting dictionary, found by name in the applications folders or by bundle
// path inside the grants, as the dictionary program prints it, cut to a character budget. On
// Linux the program is absent: a bundle that exists answers "unsupported".

#include "device/confinement.h"
#include "device/program_table.h"
#include "device/program_tool_args.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace zorlan::device {

inline constexpr std::uint64_t kSdefSecs = 30;

// Where a name is looked for, in this order ({} is the name).
inline constexpr std::array<std::string_view, 3> kApplicationFolders{
    "/Applications/{}.app", "/System/Applications/{}.app", "/System/Library/CoreServices/{}.app"};

// {app, path, sdef, truncated}. The blocking pool only. `folders` are patterns as above; a
// bundle path is resolved within `confinement` and answers "not found" outside it, whether or
// not anything is there.
FsResult<std::string> device_sdef_get(const SdefArgs& args, const ProgramTable& programs,
                                      std::span<const std::string_view> folders,
                                      const Confinement& confinement);

} // namespace zorlan::device
