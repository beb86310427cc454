#include "shell/window_pixels.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstring>

namespace zorlan::shell {

QImage window_image(QWidget& window) {
  if (window.width() <= 0 || window.height() <= 0) {
    return {};
  }
  QImage image;
  if (QScreen* screen = window.screen(); screen != nullptr && window.isVisible()) {
    image = screen->grabWindow(window.winId()).toImage();
  }
  // Without an alpha channel in the server's copy (a window of another depth), the widgets'
  // own rendering is the only one that tells transparent pixels apart.
  if (image.isNull() || !image.hasAlphaChannel()) {
    image = window.grab().toImage();
  }
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
    return {};
  }
  return image;
}

std::optional<platform::RgbaImage> to_rgba(const QImage& image) {
  if (image.isNull()) {
    return std::nullopt;
  }
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  platform::RgbaImage out;
  out.width = static_cast<std::uint32_t>(rgba.width());
  out.height = static_cast<std::uint32_t>(rgba.height());
  const auto row_bytes = static_cast<std::size_t>(out.width) * 4;
  out.pixels.resize(row_bytes * out.height);
  for (int row = 0; row < rgba.height(); ++row) {
    std::memcpy(out.pixels.data() + row_bytes * static_cast<std::size_t>(row),
                rgba.constScanLine(row), row_bytes);
  }
  return out;
}

} // namespace zorlan::shell
