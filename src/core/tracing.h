#pragma once

// Traces (each step of a window change, say) are for whoever diagnoses the program, not for a
// user's terminal: written only while tracing is on, which ZORLAN_TRACE=1 in the environment
// turns on at start. Callers ask before they gather what a trace line says.

namespace zorlan::core {

bool tracing();
void set_tracing(bool on);

} // namespace zorlan::core
