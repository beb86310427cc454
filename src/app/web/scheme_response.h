#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorlan::app::web {

// A complete answer to a URL scheme request; the desktop shell maps it onto its own reply.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header named `name` (exact spelling), or nullptr.
  const std::string* header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) {
        return &value;
      }
    }
    return nullptr;
  }
};

} // namespace zorlan::app::web
