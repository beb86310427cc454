#pragma once

// The version an installed copy reports: the one its folder's manifest ("app.json") names. The
// install, the packaging and every update write that manifest, so it names what is installed
// whatever executable a release carried. A build run in place has no manifest and reports the
// version it was built as.

#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::app::config {

// `built` unless `executable_folder` holds a manifest naming `identifier` and a version of
// three numbers; an unreadable or foreign manifest is logged and `built` is kept.
std::string installed_version(const std::filesystem::path& executable_folder,
                              std::string_view identifier, std::string_view built);

} // namespace zorlan::app::config
