#pragma once

// How the desktop names and shows this program: its name, its desktop entry and its mark.

#include "app/config/app_config.h"

namespace zorlan::shell {

// On the GUI thread, once the application object exists.
void apply_application_identity(const app::config::Identity& identity);

} // namespace zorlan::shell
