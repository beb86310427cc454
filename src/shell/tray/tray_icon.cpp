/*
 * Draws a black paw with QPainter in fixed 64 by 64 coordinates and returns it, or a null image
 * when none could be allocated.
 */
#include "shell/tray/tray_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace zorlan::shell {

QImage paw_print_image() {
  constexpr int kSize = 64;
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    return image;
  }
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);

  // Toe pads: the outer two lower and tilted outwards, the inner two higher.
  struct Toe {
    QPointF centre;
    double angle;
  };
  const Toe toes[] = {
      {{12.5, 27.0}, -25.0}, {{24.0, 14.5}, -8.0}, {{40.0, 14.5}, 8.0}, {{51.5, 27.0}, 25.0}};
  for (const Toe& toe : toes) {
    // Without save and restore each toe's shift and turn would add to the last one's. The first
    // ellipse, drawn around the origin, lands at (12.5, 27) turned 25 degrees anticlockwise.
    painter.save();
    painter.translate(toe.centre);
    painter.rotate(toe.angle);
    painter.drawEllipse(QPointF(0, 0), 6.5, 8.5);
    painter.restore();
  }

  // Main pad: wide, rounded, with a slightly narrower top.
  QPainterPath pad;
  // The outline runs clockwise from the top centre and mirrors itself about x = 32: its sides at
  // 52 and 12 both lie 20 away.
  pad.moveTo(32.0, 31.0);
  pad.cubicTo(42.0, 31.0, 51.0, 41.0, 52.0, 49.0);
  pad.cubicTo(53.0, 56.0, 47.0, 59.0, 41.0, 57.5);
  pad.cubicTo(37.0, 56.5, 35.0, 55.0, 32.0, 55.0);
  pad.cubicTo(29.0, 55.0, 27.0, 56.5, 23.0, 57.5);
  pad.cubicTo(17.0, 59.0, 11.0, 56.0, 12.0, 49.0);
  pad.cubicTo(13.0, 41.0, 22.0, 31.0, 32.0, 31.0);
  painter.drawPath(pad);
  return image;
}

} // namespace zorlan::shell
