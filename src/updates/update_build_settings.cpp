/*
 * Derives the settings from two build macros; only the exact text "prod" disables loopback http.
 */
#include "updates/update_build_settings.h"

#include <string_view>

namespace zorlan::updates {

UpdateBuildSettings update_build_settings() {
  return {.allow_loopback_http = std::string_view(ZORLAN_BUILD_CHANNEL) != "prod",
          .max_payload_bytes = ZORLAN_UPDATE_PAYLOAD_LIMIT};
}

} // namespace zorlan::updates
