#pragma once

#include <string>

namespace zorlan::core {

// A version 4 UUID in lower-case hexadecimal with hyphens, from the system's random device.
std::string random_uuid();

} // namespace zorlan::core
