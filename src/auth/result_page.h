#pragma once

// The small page the browser shows when it comes back to the sign-in listener, and the
// translations of the sign-in texts it shows.

#include <string>
#include <string_view>

namespace zorlan::auth {

// `message` in the display locale of `language`: Japanese and Korean have translations of the
// fixed sign-in texts and of the providers' refusals; anything else is returned unchanged.
std::string oauth_message(std::string_view language, std::string_view message);

// "ja", "ko" or "en": the page language for a language tag.
std::string page_language(std::string_view language);

// The whole HTML document: the translated, HTML-escaped message under a success or failure
// mark; the tab tries to close itself shortly after it loads.
std::string oauth_result_page(std::string_view language, bool success, std::string_view message);

// '&', '<' and '>' as entities; the message only ever stands in element content.
std::string escape_html(std::string_view text);

} // namespace zorlan::auth
