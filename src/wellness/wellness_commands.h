#pragma once

// The wellness break and screensaver commands the pages call.

#include "core/result.h"
#include "wellness/overlay_context.h"

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::wellness {

// What `context` refers to must outlive the dispatcher.
core::Status bind_wellness_commands(app::commands::Dispatcher& dispatcher,
                                    const OverlayContext& context);

} // namespace zorlan::wellness
