#pragma once

// The grants as the settings page sees them, and the confinement every file tool works in.

#include "app/commands/reply.h"
#include "device/confinement.h"

#include <functional>
#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::device {

// The stored folders and the application's own folders, for one tool call.
FsResult<Confinement> confinement_for(app::App& app);

// {grantedFolders (display paths), scriptsEnabled, locationToolEnabled}.
app::commands::Reply get_device_access(app::App& app);
// Asks the user for a folder in the system's dialog, and answers through `answer` once the user
// has: the record, or null when the user cancelled. Returns at once.
void add_device_granted_folder(app::App& app, std::function<void(app::commands::Reply)> answer);
app::commands::Reply remove_device_granted_folder(app::App& app, std::string_view display);
// Turns the assistant's "location.get" on or off; answers the record.
app::commands::Reply set_device_location_tool_enabled(app::App& app, bool enabled);
// Whether the user let the assistant see this computer's approximate location.
FsResult<bool> location_tool_enabled(app::App& app);

// The user's switch for the tools that run the assistant's code or send, move and delete the
// user's data: stored in "device-access.json", off until the user turns it on.
FsResult<bool> device_scripts_enabled(app::App& app);
// Stores and persists the switch; answers the stored boolean.
app::commands::Reply set_device_script_enabled(app::App& app, bool enabled);

} // namespace zorlan::device
