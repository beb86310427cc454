/*
 * Shows a caption over a slider and turns the slider's percentage into a scale fraction. A user's
 * move travels from valueChanged to slider_changed(), which rewrites the caption and calls
 * on_scale_. A stored value comes in through refresh(), which updates the same widgets with the
 * slider's signals blocked, so it is not reported back as a choice.
 */
#include "shell/tray/tray_slider.h"

#include "app/tray/scale_slider.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

namespace zorlan::shell {
namespace {

// The panel's layout in device-independent pixels, top-left origin.
constexpr int kPanelWidth = 234;
constexpr int kPanelHeight = 46;
const QRect kCaptionFrame(14, 5, 206, 14);
// The caption ends at y = 19 and the slider starts at 20. Both are 206 wide from x = 14, which
// leaves 14 free on the right of the 234 wide panel.
const QRect kSliderFrame(14, 20, 206, 24);
constexpr double kBarHeight = 8.0;
constexpr double kBarRadius = 4.0;

bool is_dark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QString to_qt(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TrayScaleSlider::TrayScaleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(static_cast<int>(app::tray::kMinSliderPercent),
           static_cast<int>(app::tray::kMaxSliderPercent));
  setTracking(true); // every movement of a drag counts
  setFocusPolicy(Qt::NoFocus);
}

void TrayScaleSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  // Centres the bar on the style's groove, whatever its height: a groove at y 4 with height 16
  // gives 4 + 8 - 4 = 8.
  const QRectF bar(groove.x(), groove.y() + groove.height() * 0.5 - kBarHeight / 2, groove.width(),
                   kBarHeight);
  QPainterPath track;
  track.addRoundedRect(bar, kBarRadius, kBarRadius);

  const bool dark = is_dark(palette());
  painter.fillPath(track, dark ? QColor::fromRgbF(1, 1, 1, 0.22f)
                               : QColor::fromRgbF(60.f / 255, 60.f / 255, 67.f / 255, 0.18f));
  double fraction = 0;
  // An empty range would divide by zero, so it stays unfilled. From 25 to 180, a value of 100
  // fills 75 / 155, about 0.48 of the bar.
  if (maximum() > minimum()) {
    fraction =
        std::clamp(static_cast<double>(value() - minimum()) / (maximum() - minimum()), 0.0, 1.0);
  }
  if (fraction > 0) {
    painter.save();
    // The clip gives the filled rectangle the track's round ends; it is lifted again before the
    // outline, whose outer half would otherwise be cut off.
    painter.setClipPath(track);
    painter.fillRect(QRectF(bar.x(), bar.y(), bar.width() * fraction, kBarHeight),
                     palette().color(QPalette::Highlight));
    painter.restore();
  }
  painter.setPen(
      QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.12f), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(track);

  // Only the handle is asked for, or the style would paint its own groove over the bar.
  option.subControls = QStyle::SC_SliderHandle;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

TraySliderPanel::TraySliderPanel(std::function<void(double)> on_scale, QWidget* parent)
    : QWidget(parent), on_scale_(std::move(on_scale)), caption_(new QLabel(this)),
      slider_(new TrayScaleSlider(this)) {
  setFixedSize(kPanelWidth, kPanelHeight);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  caption_->setFont(small);
  caption_->setGeometry(kCaptionFrame);
  caption_->setTextInteractionFlags(Qt::NoTextInteraction);
  slider_->setGeometry(kSliderFrame);
  connect(slider_, &QSlider::valueChanged, this, &TraySliderPanel::slider_changed);
  // The signal is already connected, but refresh() blocks it, so this starting value never reaches
  // on_scale_.
  refresh(std::nullopt, 100.0);
}

void TraySliderPanel::refresh(const std::optional<std::string>& scale_label, double percent) {
  scale_label_ = scale_label;
  // With signals blocked slider_changed() does not run, so the caption is set here, after the
  // label it is built from.
  show_caption(percent);
  // The stored value coming back is not a new choice of the user's.
  const QSignalBlocker quiet(slider_);
  slider_->setValue(app::tray::whole_percent(percent));
  slider_->setAccessibleName(scale_label_ ? to_qt(*scale_label_) : QString());
}

void TraySliderPanel::slider_changed(int value) {
  const std::uint16_t percent = app::tray::whole_percent(value);
  show_caption(percent);
  if (on_scale_) {
    // Dividing by 100.0 keeps the fraction: 125 is reported as 1.25.
    on_scale_(percent / 100.0);
  }
}

void TraySliderPanel::show_caption(double percent) {
  const QString caption = to_qt(app::tray::slider_caption(scale_label_, percent));
  // Long captions end in an ellipsis rather than running past the panel.
  caption_->setText(
      caption_->fontMetrics().elidedText(caption, Qt::ElideRight, kCaptionFrame.width()));
}

} // namespace zorlan::shell
