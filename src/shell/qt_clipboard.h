#pragma once

#include "platform/clipboard.h"
#include "shell/qt_main_thread.h"

namespace zorlan::shell {

// The Qt clipboard, reached on the GUI thread whatever thread asks.
class QtClipboard final : public platform::Clipboard {
public:
  platform::ClipboardContent read() override;
  void write_text(const std::string& text) override;

private:
  QtMainThread main_thread_;
};

} // namespace zorlan::shell
