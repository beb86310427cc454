#pragma once

// A window's pixels as the window server holds them, and their form for code that knows no Qt.

#include "platform/pet_panel_surface.h"

#include <QImage>
#include <optional>

class QWidget;

namespace zorlan::shell {

// What the window server holds for the window, as it is on screen: a fresh rendering of the
// widgets can miss a web frame that is still on its way to them. Null when the window has no
// area. On the GUI thread.
QImage window_image(QWidget& window);

// The image as 8-bit RGBA with premultiplied alpha; none for a null image.
std::optional<platform::RgbaImage> to_rgba(const QImage& image);

} // namespace zorlan::shell
