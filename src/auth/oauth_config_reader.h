#pragma once

// The sign-in commands' configuration arguments, read strictly: every field a required text,
// no other field. Each reader throws core::json::ReadError.

#include "auth/google_sign_in.h"
#include "auth/server_sign_in.h"
#include "core/json.h"

namespace zorlan::auth {

GoogleOAuthConfig read_google_oauth_config(const core::json::Value& v);
AppleOAuthConfig read_apple_oauth_config(const core::json::Value& v);
FacebookOAuthConfig read_facebook_oauth_config(const core::json::Value& v);

} // namespace zorlan::auth
