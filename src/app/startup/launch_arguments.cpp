/*
 * Looks for the autostart argument by exact comparison, so "--autostart=1" does not count and an
 * empty list gives false.
 */
#include "app/startup/launch_arguments.h"

#include <algorithm>

namespace zorlan::app {

bool has_autostart_arg(std::span<const std::string> arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return argument == kAutostartArgument; });
}

} // namespace zorlan::app
