#pragma once

// save_assistant_download: bytes the interface holds (an assistant's file, a report), saved
// where the user chooses in the system's save dialog.

#include "core/main_thread.h"
#include "core/result.h"
#include "platform/dialogs.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::device {

// The bytes of strict standard Base64 (canonical padding, no white space, no URL-safe letters,
// zero trailing bits), or a description of the first fault.
core::Result<std::string> decode_download_body(std::string_view text);

// Decodes the body, shows the save dialog on `main` (none: the dialog fails) and writes the
// chosen file. The chosen path as text, or nullopt when the user cancelled.
core::Result<std::optional<std::string>> save_assistant_download(platform::Dialogs* dialogs,
                                                                 core::MainThread& main,
                                                                 std::string_view name,
                                                                 std::string_view data_base64);

// On the blocking lane: the dialog holds its caller until the user answers.
core::Status bind_assistant_download_command(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::device
