/*
 * Turns the build's macros into one settings object, made on the first call and shared from then
 * on.
 */
#include "auth/build_settings.h"

#include <string_view>

namespace zorlan::auth {

const AuthBuildSettings& auth_build_settings() {
  static const AuthBuildSettings settings{
      ZORLAN_GOOGLE_AUTHORIZATION_ENDPOINT,
      ZORLAN_GOOGLE_TOKEN_ENDPOINT,
      std::string_view(ZORLAN_BUILD_CHANNEL) != "prod",
  };
  return settings;
}

} // namespace zorlan::auth
