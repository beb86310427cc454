#pragma once

// Opening web and mail links outside the application, and the pet page's bubble diagnostic.

#include "core/result.h"

#include <string_view>

namespace zorlan::app {

class App;

// Accepts only http, https and mailto links (any letter case); the link is opened exactly as
// written, less surrounding white space. For links the engine itself hands over after the user
// clicked them.
core::Status open_external_url(const App& app, std::string_view url);

// The same for a page's own request from `window`: also needs the user's recent input in that
// window, and opens at most one address a second there (external_open_gate.h).
core::Status open_external_url_for_page(const App& app, std::string_view window,
                                        std::string_view url);

// Writes one "[Corvel][Fusion] ..." line for "join" or "timeout"; refuses anything else.
core::Status log_fusion_bubble_resolution(std::string_view resolution);

} // namespace zorlan::app
