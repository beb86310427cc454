/*
 * Saves Base64 bytes handed over by a window to a place the user picks. The command claims the
 * window's slot in a shared set, then the body is decoded and checked, the dialog is posted to the
 * main thread, and its answer either ends the request or queues the write. The outcome returns
 * through one callback that frees the slot before answering, so a path that skipped it would leave
 * the window locked out.
 */
#include "device/assistant_download.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/json_writer.h"
#include "core/main_thread.h"
#include "device/replace_file.h"
#include "device/upload_names.h"
#include "platform/window_system.h"

#include <fmt/format.h>
#include <memory>

namespace zorlan::device {
namespace {

bool is_base64_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Why `text` is not strict standard Base64 (the decoder itself only says whether it is).
std::string base64_fault(std::string_view text) {
  // At most two '=' count as padding. A third falls into the scan below, so "A===" is reported as
  // byte 0x3d at offset 1.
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
  // Length and alphabet are right by now, which leaves the unused bits of the last digit: "QUI="
  // is "AB", while "QUJ=" sets a bit that belongs to no byte.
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

bool OpenSaveDialogs::try_open(const std::string& window) {
  std::lock_guard lock(mutex_);
  // Test and claim are one insert under the mutex, so of two simultaneous requests from a window
  // only one gets true. Each true needs a later close().
  return open_.insert(window).second;
}

void OpenSaveDialogs::close(const std::string& window) {
  std::lock_guard lock(mutex_);
  open_.erase(window);
}

void save_assistant_download(platform::Dialogs* dialogs, core::MainThread& main,
                             core::Executor& writer, std::string_view name,
                             std::string_view data_base64, SaveDone done) {
  // The body is checked before any dialog shows: a bad body never asks the user anything.
  auto decoded = decode_download_body(data_base64);
  if (!decoded) {
    done(core::err(fmt::format("Download body is not base64: {}", decoded.error())));
    return;
  }
  if (decoded->empty()) {
    done(core::err("Download body is empty"));
    return;
  }
  if (dialogs == nullptr) {
    done(core::err("Save panel failed: no save dialog on this desktop"));
    return;
  }
  // The callbacks below are copied and outlive this call; sharing gives the copies one body and
  // one `done`.
  auto bytes = std::make_shared<std::string>(std::move(*decoded));
  auto finish = std::make_shared<SaveDone>(std::move(done));
  // The dialog answers on the main thread; the write goes to `writer`, off it.
  auto chosen = [&writer, bytes,
                 finish](core::Result<std::optional<platform::Dialogs::SaveLocation>> answer) {
    if (!answer) {
      (*finish)(core::err(fmt::format("Save panel failed: {}", answer.error())));
      return;
    }
    // An empty answer without an error is a cancel, passed on as success with no path.
    if (!*answer) {
      (*finish)(std::optional<std::string>());
      return;
    }
    if (!(*answer)->path) {
      (*finish)(core::err(fmt::format("Save location is not a file path: {}", (*answer)->other)));
      return;
    }
    // If the executor drops the job, the second callback reports it, so the request still ends.
    writer.post_or_drop(
        [path = *(*answer)->path, bytes, finish] {
          if (auto written = replace_file(path, *bytes); !written) {
            (*finish)(core::err(fmt::format("Failed to write file: {}", written.error())));
            return;
          }
          (*finish)(std::optional(core::path_to_string(path)));
        },
        [finish](core::Dropped) { (*finish)(core::err(core::kQuittingText)); });
  };
  // `name` is a view, so the suggested name is made now, before the task is queued. `dialogs` and
  // `writer` are held by address and must outlive the dialog, however long the user takes.
  main.post([dialogs, suggested = safe_download_name(name), chosen = std::move(chosen)] {
    dialogs->save_file(suggested, chosen);
  });
}

core::Status bind_assistant_download_command(app::commands::Dispatcher& dispatcher) {
  // One set for all calls, kept alive by the bound handler and by pending callbacks.
  auto open = std::make_shared<OpenSaveDialogs>();
  // Only the decoding runs on the short lane; the dialog waits on the main thread without
  // holding any thread, and the write comes back to the short lane.
  return dispatcher.bind_deferred(
      "save_assistant_download",
      [open](app::commands::Call& call, app::commands::ReplyFn answer) {
        const std::string window = call.window();
        // A refusal leaves the slot alone, since it belongs to the dialog still open.
        if (!open->try_open(window)) {
          answer(app::commands::reject(kSaveDialogOpenText));
          return;
        }
        app::App& app = call.app();
        save_assistant_download(app.dialogs(), app.window_system().main_thread(),
                                app.blocking_pool(), call.text(0), call.text(1),
                                [open, window, answer = std::move(answer)](
                                    core::Result<std::optional<std::string>> saved) {
                                  // Freed before the answer goes out, so the window can ask again
                                  // as soon as it hears.
                                  open->close(window);
                                  if (!saved) {
                                    answer(app::commands::reject(saved.error()));
                                  } else if (!*saved) {
                                    answer(app::commands::resolve_null());
                                  } else {
                                    std::string json;
                                    core::json::append_string(json, **saved);
                                    answer(app::commands::resolve(std::move(json)));
                                  }
                                });
      },
      app::commands::Lane::blocking);
}

} // namespace zorlan::device
