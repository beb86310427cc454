#pragma once

// A clipboard held in memory and touched only on a GUI thread of its own, as the desktop's is:
// callers on other threads wait for their turn there.

#include "platform/clipboard.h"
#include "support/gui_thread.h"

#include <atomic>

namespace zorlan::test {

class FakeClipboard final : public platform::Clipboard {
public:
  platform::ClipboardContent read() override {
    return gui_.call([this] {
      ++reads_on_gui;
      return content_;
    });
  }
  void write_text(const std::string& text) override {
    gui_.call([this, &text] {
      content_ = {text, {"text/plain", "text/plain;charset=utf-8"}, {}};
    });
  }
  // What the next read finds.
  void put(platform::ClipboardContent content) {
    gui_.call([this, &content] { content_ = std::move(content); });
  }
  platform::ClipboardContent held() {
    return gui_.call([this] { return content_; });
  }

  std::atomic<int> reads_on_gui{0};

private:
  GuiThread gui_;
  platform::ClipboardContent content_; // GUI thread only
};

} // namespace zorlan::test
