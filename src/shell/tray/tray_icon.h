#pragma once

#include <QImage>

namespace zorlan::shell {

// The tray's paw print: black, four toe pads above a wide main pad, on a transparent 64 x 64
// background. Drawn here rather than shipped, so it is ours at every size.
QImage paw_print_image();

} // namespace zorlan::shell
