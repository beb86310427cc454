#pragma once

// save_assistant_download: bytes the interface holds (an assistant's file, a report), saved
// where the user chooses in the system's save dialog.

#include "core/executor.h"
#include "core/main_thread.h"
#include "core/result.h"
#include "platform/dialogs.h"

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::device {

// The bytes of strict standard Base64 (canonical padding, no white space, no URL-safe letters,
// zero trailing bits), or a description of the first fault.
core::Result<std::string> decode_download_body(std::string_view text);

// The windows with a save dialog open: one at a time per window, so a page cannot stack dialogs.
class OpenSaveDialogs {
public:
  // False when `window` has one open already.
  bool try_open(const std::string& window);
  void close(const std::string& window);

private:
  std::mutex mutex_;
  std::set<std::string> open_;
};

// The chosen path as text, or nullopt when the user cancelled.
using SaveDone = std::function<void(core::Result<std::optional<std::string>>)>;

// Decodes the body, shows the save dialog on `main` (none: the dialog fails) and writes the
// chosen file on `writer`; `done` runs once, on `writer` or where the dialog answered. No thread
// waits for the user.
void save_assistant_download(platform::Dialogs* dialogs, core::MainThread& main,
                             core::Executor& writer, std::string_view name,
                             std::string_view data_base64, SaveDone done);

// The answer given to a window that asks while its own save dialog is still open.
inline constexpr const char* kSaveDialogOpenText =
    "Save panel failed: a save dialog is already open in this window";

core::Status bind_assistant_download_command(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::device
