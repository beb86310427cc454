#pragma once

// Qt's screens in physical pixels. Qt keeps each screen's top-left in device pixels and measures
// what lies beyond it in device-independent ones; platform/coordinates.h does the mapping.

#include "platform/coordinates.h"
#include "platform/geometry.h"

class QRect;
class QScreen;
class QSize;

namespace zorlan::shell {

platform::ScaledScreen scaled_screen(const QScreen& screen);
// A rectangle given in Qt's coordinates on `screen`.
platform::PhysicalRect physical_rect(const QRect& rect, const QScreen& screen);
// The whole screen.
platform::PhysicalRect physical_bounds(const QScreen& screen);
// A size in device-independent pixels at `ratio`.
platform::PhysicalSize physical_size(const QSize& size, double ratio);

} // namespace zorlan::shell
