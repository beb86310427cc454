#pragma once

// The argument limits a window's page applies before a call leaves its renderer. The web
// channel parses every message whole on the main thread before the bridge can screen it, so a
// call refused only natively would still hold every window for as long as that parse takes.

#include <string>
#include <string_view>

namespace zorlan::app::commands {

// {"default":D,"plugin":P,"commands":{name:limit,...}}: the limits, in bytes, of the commands
// `window` may call whose limit is not the default or plugin one. A call the page refuses with
// these would be refused natively too: the page measures UTF-16 units, never more than bytes.
std::string page_call_limits_json(std::string_view window);

} // namespace zorlan::app::commands
