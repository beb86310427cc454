#pragma once

// The version this executable reports and updates from. It is compiled into one small
// library of its own, so a second executable can be linked at another version from the same
// libraries.

#include <string_view>

namespace zorlan::app::config {

std::string_view app_version();

} // namespace zorlan::app::config
