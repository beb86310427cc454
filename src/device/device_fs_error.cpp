/*
 * Makes error records from errno values and writes them as JSON, keeping the system's text as the
 * message.
 */
#include "device/device_fs_error.h"

#include "core/files.h"
#include "core/json_writer.h"

#include <cerrno>

namespace zorlan::device {

DeviceFsError DeviceFsError::from_errno(int error_number) {
  // Starts as internal, so only the numbers with a code of their own need a test below.
  std::string_view code = codes::kInternal;
  if (error_number == ENOENT) {
    code = codes::kNotFound;
  } else if (error_number == EACCES || error_number == EPERM) {
    code = codes::kPermissionRequired;
  }
  return {code, core::os_error_text(error_number)};
}

std::string DeviceFsError::to_json() const {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("code");
  w.string(code);
  w.key("message");
  w.string(message);
  w.end_object();
  return out;
}

} // namespace zorlan::device
