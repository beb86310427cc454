#pragma once

// Monitor work areas that keep clear of the desktop's panels on every monitor. Qt's own
// available geometry cannot: on X11 with more than one monitor it answers each monitor's whole
// screen, since the desktop's one _NET_WORKAREA rectangle spans them all. On the GUI thread.

#include "platform/geometry.h"

#include <QObject>
#include <functional>
#include <optional>

class QScreen;

namespace zorlan::shell {

// The screen's work area in physical pixels, from the panels' struts and the window manager's
// hints; none when the display is not an X11 one or the screen lies on another X screen than
// the application's default one (Qt's available geometry is then the best there is).
std::optional<platform::PhysicalRect> x11_work_area(const QScreen& screen);

// Calls `changed` from the event loop after the panels or the window manager changed the work
// areas, for as long as `receiver` lives. Nothing on other displays.
void watch_x11_work_areas(QObject& receiver, std::function<void()> changed);

} // namespace zorlan::shell
