#pragma once

// The update service as this build configures it: the feed of its update settings, its
// release key, the cache folder, and the executable path read once at start-up.

#include "app/app.h"
#include "updates/update_service.h"

#include <filesystem>

namespace zorlan::shell {

updates::UpdateServiceConfig update_service_config(const app::App& app,
                                                   const std::filesystem::path& executable);

} // namespace zorlan::shell
