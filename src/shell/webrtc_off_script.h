#pragma once

// No page of the application uses WebRTC, and a peer connection reaches the network outside
// every content-security policy (a report's script could send what it read to any STUN or TURN
// server). The engine's switch (engine_flags.h) stops its UDP; this script, run first in every
// document of every frame, removes the constructors that would open any connection at all.

#include <QWebEngineScript>

namespace zorlan::shell {

QWebEngineScript webrtc_off_script();

} // namespace zorlan::shell
