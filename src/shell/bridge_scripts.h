#pragma once

// The scripts that give our own page its window's bridge. The web channel lives in a world of
// its own, out of reach of the page's scripts; the page gets a stand-in that passes calls
// there, and calls over their command's size limit are answered in the renderer, so an
// oversized call never reaches the main thread's parser.

#include <QString>
#include <QWebEngineScript>

namespace zorlan::shell {

// The world that holds the web channel's client and transport.
inline constexpr quint32 kBridgeWorld = QWebEngineScript::ApplicationWorld;

// Both scripts of the window labelled `window`: the relay in kBridgeWorld, the stand-in in the
// page's own world.
QWebEngineScript bridge_relay_script(const QString& window);
QWebEngineScript bridge_page_script();

// Evaluated in kBridgeWorld and in the page's world: whether each holds its script's object.
QString bridge_relay_probe();
QString bridge_page_probe();

} // namespace zorlan::shell
