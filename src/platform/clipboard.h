#pragma once

// The desktop's clipboard (the CLIPBOARD selection on X11): its text, the formats on offer and
// their URLs; writing replaces it with a text. Callable from any thread.

#include <string>
#include <vector>

namespace zorlan::platform {

struct ClipboardContent {
  std::string text;               // UTF-8, empty when there is none
  std::vector<std::string> types; // MIME types, in the order the owner offers them
  std::vector<std::string> urls;  // those of "text/uri-list", in order
};

class Clipboard {
public:
  virtual ~Clipboard() = default;
  virtual ClipboardContent read() = 0;
  virtual void write_text(const std::string& text) = 0;
};

} // namespace zorlan::platform
