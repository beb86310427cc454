#pragma once

// The outside services the device tools reach, as the build sets them: a build for the local
// services points both at the local back end, so no local run reaches the internet.

#include <string_view>

namespace zorlan::device {

std::string_view storage_base_url();  // the cloud file store's REST base
std::string_view geocoder_base_url(); // the geocoding service's base

} // namespace zorlan::device
