#pragma once

// What the build decides for sign-in: Google's endpoints and whether this is a development
// build (any channel but "prod"), which may reach a local back end over plain http.

#include <string>

namespace zorlan::auth {

struct AuthBuildSettings {
  std::string google_authorization_endpoint;
  std::string google_token_endpoint;
  bool development = false;
};

const AuthBuildSettings& auth_build_settings();

} // namespace zorlan::auth
