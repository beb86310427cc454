/*
 * Hands out the two service addresses the build defines as macros.
 */
#include "device/service_addresses.h"

namespace zorlan::device {

std::string_view storage_base_url() {
  return ZORLAN_STORAGE_BASE_URL;
}

std::string_view geocoder_base_url() {
  return ZORLAN_GEOCODER_BASE_URL;
}

} // namespace zorlan::device
