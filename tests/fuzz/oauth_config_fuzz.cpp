// libFuzzer target: the sign-in configuration readers must answer a configuration or a read
// error for any JSON a page sends, never crash, and never accept a configuration with a field
// left out.

#include "auth/oauth_config_reader.h"
#include "core/json.h"
#include "core/json_read.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace {
namespace json = zorlan::core::json;

// An accepted configuration came from a record, in object or array form, that holds every
// field as a text.
void require_texts(const json::Value& v, std::initializer_list<std::string_view> keys) {
  if (v.is_array()) {
    if (v.as_array().size() != keys.size()) {
      std::abort();
    }
    for (const json::Value& field : v.as_array()) {
      if (!field.is_string()) {
        std::abort();
      }
    }
    return;
  }
  for (std::string_view key : keys) {
    const json::Value* field = v.is_object() ? v.find(key) : nullptr;
    if (field == nullptr || !field->is_string()) {
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace auth = zorlan::auth;
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) {
    return 0;
  }
  try {
    auth::read_google_oauth_config(*value);
    require_texts(*value, {"clientId", "clientSecret"});
  } catch (const json::ReadError&) {
  }
  try {
    auth::read_apple_oauth_config(*value);
    require_texts(*value, {"serverBaseUrl"});
  } catch (const json::ReadError&) {
  }
  try {
    auth::read_facebook_oauth_config(*value);
    require_texts(*value, {"serverBaseUrl"});
  } catch (const json::ReadError&) {
  }
  return 0;
}
