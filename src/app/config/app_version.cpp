/*
 * Returns the version text that the build supplies as the macro ZORLAN_APP_VERSION.
 */
#include "app/config/app_version.h"

namespace zorlan::app::config {

std::string_view app_version() {
  return ZORLAN_APP_VERSION;
}

} // namespace zorlan::app::config
