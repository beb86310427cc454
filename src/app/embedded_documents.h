#pragma once

// JSON documents compiled into the executable (from src/app/locales/).

#include <string_view>

namespace zorlan::app::embedded {

extern const std::string_view kLocaleManifest;
extern const std::string_view kNativeMessages;

} // namespace zorlan::app::embedded
