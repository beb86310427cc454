#include "shell/qt_pet_panel_surface.h"

#include "shell/window_pixels.h"
#include "shell/x11_desktop.h"
#include "shell/x11_input_shape.h"
#include "shell/x11_workspaces.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace zorlan::shell {
namespace {

// At or below this opacity the cover is idle: present, but not meant to be seen.
constexpr double kIdleAlpha = 0.01;

QRect to_rect(const platform::PanelFrame& frame) {
  return {static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
          static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height))};
}

platform::PanelFrame to_frame(const QRect& rect) {
  return {static_cast<double>(rect.x()), static_cast<double>(rect.y()),
          static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

double opacity_of(QWidget& window) {
  // QWidget keeps the opacity in 1/255 steps, which turns 0.001 into 0; the native window keeps
  // what was set.
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->opacity() : window.windowOpacity();
}

} // namespace

// A still image of the pet, drawn where the pet was, above the pet panel.
class CoverWindow final : public QWidget {
public:
  CoverWindow() {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  void set_image(const QImage& image, const QRect& target) {
    image_ = image;
    target_ = target;
    update();
  }

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (!image_.isNull()) {
      painter.setClipRect(rect());
      painter.drawImage(target_, image_);
    }
  }

private:
  QImage image_;
  QRect target_;
};

QtPetPanelSurface::QtPetPanelSurface(WindowLookup lookup) : lookup_(std::move(lookup)) {}

QtPetPanelSurface::~QtPetPanelSurface() {
  delete cover_.data();
}

void QtPetPanelSurface::attach(QWidget* pet, QWebEngineView* view) {
  pet_ = pet;
  view_ = view;
}

QWidget* QtPetPanelSurface::cover_window() const {
  return cover_.data();
}

QWidget* QtPetPanelSurface::pet() const {
  return pet_.data();
}

std::optional<platform::PanelFrame> QtPetPanelSurface::pet_frame() {
  if (pet() == nullptr) {
    return std::nullopt;
  }
  // The panel is frameless: its frame is its geometry.
  return to_frame(pet()->geometry());
}

void QtPetPanelSurface::set_pet_frame(const platform::PanelFrame& frame) {
  if (pet() != nullptr) {
    pet()->setGeometry(to_rect(frame));
  }
}

double QtPetPanelSurface::pet_alpha() {
  return pet() == nullptr ? 0 : opacity_of(*pet());
}

void QtPetPanelSurface::set_pet_alpha(double alpha) {
  if (pet() != nullptr) {
    // A compositing manager reads it from _NET_WM_WINDOW_OPACITY; the window stays mapped.
    pet()->setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
  }
}

double QtPetPanelSurface::pet_backing_scale() {
  return pet() == nullptr ? 0 : pet()->devicePixelRatioF();
}

void QtPetPanelSurface::refresh_pet() {
  if (pet() == nullptr) {
    return;
  }
  if (QLayout* layout = pet()->layout()) {
    layout->activate();
  }
  if (view_ != nullptr) {
    view_->update();
  }
  pet()->update();
}

void QtPetPanelSurface::raise_pet() {
  if (pet() == nullptr) {
    return;
  }
  // Ordering a hidden panel in shows it (it never takes focus).
  pet()->show();
  pet()->raise();
  keep_cover_above_pet();
}

void QtPetPanelSurface::lower_pet_below(std::string_view reference) {
  QWidget* other = pet() == nullptr || !lookup_ ? nullptr : lookup_(reference);
  if (other == nullptr || other == pet() || !other->isVisible()) {
    return;
  }
  pet()->show();
  (void)x11_restack(*pet(), *other->window(), false);
  keep_cover_above_pet();
}

void QtPetPanelSurface::keep_cover_above_pet() {
  if (cover_ != nullptr && cover_->isVisible() && pet()->isVisible()) {
    (void)x11_restack(*cover_, *pet(), true);
  }
}

bool QtPetPanelSurface::ensure_cover(const platform::PanelFrame& frame) {
  if (pet() == nullptr || cover_ != nullptr) {
    return false;
  }
  cover_ = new CoverWindow;
  cover_->setGeometry(to_rect(frame));
  cover_->setWindowOpacity(cover_alpha_);
  // Kept with the widget and applied when its native window appears.
  (void)set_x11_input_passthrough(*cover_, true);
  return true;
}

bool QtPetPanelSurface::has_cover() {
  return pet() != nullptr && cover_ != nullptr;
}

void QtPetPanelSurface::raise_cover() {
  if (!has_cover()) {
    return;
  }
  // The pet is shown on every workspace, and so is its cover.
  (void)set_x11_all_workspaces(*cover_, true);
  cover_ordered_in_ = true;
  update_cover_mapping();
  if (!cover_->isVisible()) {
    return;
  }
  cover_->raise();
  if (pet()->isVisible()) {
    (void)x11_restack(*cover_, *pet(), true);
  }
}

void QtPetPanelSurface::update_cover_mapping() {
  if (!cover_ordered_in_) {
    return;
  }
  // Without a compositing manager the transparent pixels of a translucent window are drawn
  // black and its opacity is ignored, so an idle cover would be a black box over the pet: it
  // stays unmapped while idle, yet still counts as ordered in.
  const bool mapped = cover_alpha_ > kIdleAlpha || x11_compositing_manager_running();
  if (mapped && !cover_->isVisible()) {
    cover_->show();
    cover_->raise();
    if (pet()->isVisible()) {
      (void)x11_restack(*cover_, *pet(), true);
    }
  } else if (!mapped && cover_->isVisible()) {
    cover_->hide();
  }
}

std::optional<platform::PanelFrame> QtPetPanelSurface::cover_frame() {
  if (!has_cover()) {
    return std::nullopt;
  }
  return to_frame(cover_->geometry());
}

void QtPetPanelSurface::set_cover_frame(const platform::PanelFrame& frame) {
  if (has_cover()) {
    cover_->setGeometry(to_rect(frame));
  }
}

void QtPetPanelSurface::set_cover_alpha(double alpha) {
  if (!has_cover()) {
    return;
  }
  cover_alpha_ = std::clamp(alpha, 0.0, 1.0);
  cover_->setWindowOpacity(cover_alpha_);
  update_cover_mapping();
}

bool QtPetPanelSurface::cover_visible() {
  if (!has_cover() || !cover_ordered_in_) {
    return false;
  }
  // An idle cover held back for want of a compositing manager is still ordered in.
  return cover_->isVisible() || cover_alpha_ <= kIdleAlpha;
}

bool QtPetPanelSurface::cover_on_active_workspace() {
  return cover_visible() && x11_on_current_workspace(*cover_);
}

std::optional<platform::PhysicalSize> QtPetPanelSurface::capture_pet() {
  QImage image = pet() == nullptr ? QImage() : window_image(*pet());
  if (image.isNull()) {
    return std::nullopt;
  }
  capture_ = std::move(image);
  return platform::PhysicalSize{static_cast<std::uint32_t>(capture_.width()),
                                static_cast<std::uint32_t>(capture_.height())};
}

std::optional<platform::RgbaImage> QtPetPanelSurface::grab_pet() {
  return pet() == nullptr || !pet()->isVisible() ? std::nullopt : to_rgba(window_image(*pet()));
}

std::optional<platform::RgbaImage> QtPetPanelSurface::grab_cover() {
  return !has_cover() || !cover_->isVisible() ? std::nullopt : to_rgba(window_image(*cover_));
}

bool QtPetPanelSurface::pet_on_active_workspace() {
  return pet() != nullptr && pet()->isVisible() && x11_on_current_workspace(*pet());
}

void QtPetPanelSurface::show_capture(const platform::PanelFrame& image_frame) {
  if (has_cover()) {
    cover_->set_image(capture_, to_rect(image_frame));
  }
}

} // namespace zorlan::shell
