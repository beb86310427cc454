#pragma once

// The error record every device tool answers on failure: a fixed code and a text for people.

#include <string>
#include <string_view>

namespace zorlan::device {

namespace codes {
inline constexpr std::string_view kInvalidArgs = "invalid_args";
inline constexpr std::string_view kNotFound = "not_found";
inline constexpr std::string_view kPermissionRequired = "permission_required";
inline constexpr std::string_view kInternal = "internal";
inline constexpr std::string_view kNotAFile = "not_a_file";
inline constexpr std::string_view kNotADir = "not_a_dir";
inline constexpr std::string_view kAlreadyExists = "already_exists";
inline constexpr std::string_view kTooLarge = "too_large";
inline constexpr std::string_view kUnsupported = "unsupported";
inline constexpr std::string_view kCapabilityNotAllowed = "capability_not_allowed";
inline constexpr std::string_view kTimeout = "timeout";
} // namespace codes

struct DeviceFsError {
  std::string_view code; // always one of `codes`
  std::string message;

  // An error without a code of its own (JSON, pools, plain texts).
  static DeviceFsError internal(std::string message) {
    return {codes::kInternal, std::move(message)};
  }
  // An errno value: not-found and permission-denied keep their meaning, the rest is internal;
  // the message is "{description} (os error {n})".
  static DeviceFsError from_errno(int error_number);

  // {"code":…,"message":…}, in that order.
  std::string to_json() const;
  friend bool operator==(const DeviceFsError&, const DeviceFsError&) = default;
};

} // namespace zorlan::device
