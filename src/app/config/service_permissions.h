#pragma once

// The framework services' permission identifiers and the commands they allow. Only what the
// capabilities need is modelled: each service's default set, the rule that "allow-x-y"
// allows the command "x_y", and the opener's scope-only "allow-default-urls".

#include "core/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorlan::app::config {

// "plugin:" + service (without a leading "core:") + "|" + command.
std::string plugin_command_name(std::string_view service_key, std::string_view command);

// The command names a permission identifier ("core:window:allow-start-dragging",
// "opener:default", "core:default") allows; an unknown service or set is an error.
core::Result<std::vector<std::string>> resolve_permission(std::string_view identifier);

} // namespace zorlan::app::config
