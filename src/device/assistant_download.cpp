#include "device/assistant_download.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/json_writer.h"
#include "device/replace_file.h"
#include "device/upload_names.h"
#include "platform/window_system.h"

#include <fmt/format.h>

namespace zorlan::device {
namespace {

bool is_base64_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Why `text` is not strict standard Base64 (the decoder itself only says whether it is).
std::string base64_fault(std::string_view text) {
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  for (std::size_t i = 0; i + padding < text.size(); ++i) {
    if (!is_base64_digit(text[i])) {
      return fmt::format("invalid byte 0x{:02x} at offset {}", static_cast<unsigned char>(text[i]),
                         i);
    }
  }
  if (text.size() % 4 != 0) {
    return fmt::format("invalid length {} (not a multiple of 4, or padding missing)", text.size());
  }
  return "non-zero trailing bits";
}

} // namespace

core::Result<std::string> decode_download_body(std::string_view text) {
  auto bytes = core::decode_base64(text);
  if (!bytes) {
    return core::err(base64_fault(text));
  }
  return std::move(*bytes);
}

core::Result<std::optional<std::string>> save_assistant_download(platform::Dialogs* dialogs,
                                                                 core::MainThread& main,
                                                                 std::string_view name,
                                                                 std::string_view data_base64) {
  // The body is checked before any dialog shows: a bad body never asks the user anything.
  auto bytes = decode_download_body(data_base64);
  if (!bytes) {
    return core::err(fmt::format("Download body is not base64: {}", bytes.error()));
  }
  if (bytes->empty()) {
    return core::err("Download body is empty");
  }
  if (dialogs == nullptr) {
    return core::err("Save panel failed: no save dialog on this desktop");
  }
  const std::string suggested = safe_download_name(name);
  // No lock is held here: the dialog waits for the user on the main thread.
  auto chosen = main.call([dialogs, &suggested] { return dialogs->save_file(suggested); });
  if (!chosen) {
    return core::err(fmt::format("Save panel failed: {}", chosen.error()));
  }
  if (!*chosen) {
    return std::optional<std::string>();
  }
  if (!(*chosen)->path) {
    return core::err(fmt::format("Save location is not a file path: {}", (*chosen)->other));
  }
  const std::filesystem::path& path = *(*chosen)->path;
  if (auto written = replace_file(path, *bytes); !written) {
    return core::err(fmt::format("Failed to write file: {}", written.error()));
  }
  return std::optional(core::path_to_string(path));
}

core::Status bind_assistant_download_command(app::commands::Dispatcher& dispatcher) {
  return dispatcher.bind(
      "save_assistant_download",
      [](app::commands::Call& call) {
        app::App& app = call.app();
        auto saved = save_assistant_download(app.dialogs(), app.window_system().main_thread(),
                                             call.text(0), call.text(1));
        if (!saved) {
          return app::commands::reject(saved.error());
        }
        if (!*saved) {
          return app::commands::resolve_null();
        }
        std::string json;
        core::json::append_string(json, **saved);
        return app::commands::resolve(std::move(json));
      },
      app::commands::Lane::blocking);
}

} // namespace zorlan::device
