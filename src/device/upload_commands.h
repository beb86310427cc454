#pragma once

// Binds device_fs_upload for the main window's device socket.

#include "core/result.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::device {

struct UploadCommandOptions {
  std::string storage_base_url; // empty: the build's
  // Runs between the size check and the read (tests only).
  std::function<void(const std::filesystem::path&)> before_read;
};

core::Status bind_upload_commands(app::commands::Dispatcher& dispatcher,
                                  UploadCommandOptions options = {});

} // namespace zorlan::device
