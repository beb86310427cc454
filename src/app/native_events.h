#pragma once

// The events the native side sends to the pages. Pages relay events to each other through the
// bridge, which stamps the sender; a page may still not send under one of these names, or a
// receiver could not tell a forged "settings://changed" from the real one. A few names are
// shared: the native side sends them, and so do the pages listed beside them.

#include "core/result.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorlan::app {

struct NativeEvent {
  std::string_view name;
  std::uint16_t page_senders; // commands::WindowBit bits of the pages that also send it
};

std::span<const NativeEvent> native_events();

// Whether the page of window `sender` may emit `event`; the refusal names both.
core::Status check_page_emit(std::string_view event, std::string_view sender);

} // namespace zorlan::app
