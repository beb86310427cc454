/*
 * Draws a square picture in a click-through Qt panel that follows the pointer, while the system
 * cursor and the foreground are handled over a separate Xlib connection. The picture and side may
 * be set before the panel exists; prepare_panel picks them up, and the calls that move, show or
 * capture it do nothing useful until then. Outside a plain X11 session display_ stays null, and
 * whatever needs the connection declines or does nothing. Changes of the active window come back
 * through the socket notifier to read_events, which tells the receiver about windows of other
 * applications.
 */
#include "shell/x11_skill_cursor_desktop.h"

#include "shell/x11_desktop.h"
#include "shell/x11_properties.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
// Xlib's macros would rename our own types.
#undef Status
#undef Bool

namespace zorlan::shell {
namespace {

using platform::SkillCursorDesktopEvent;

// A window may vanish between two requests; its errors must not end the process.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The picture scaled to fill the square panel.
class CursorPanel final : public QWidget {
public:
  explicit CursorPanel(const QImage& picture)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint),
        picture_(picture) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Decided once, when the panel is made. apply_shape reads the same attribute to know whether
    // it must cut the window.
    setAttribute(Qt::WA_TranslucentBackground, x11_compositing_manager_running());
    setWindowTitle(QStringLiteral("skill cursor"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) {
      return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
  }

private:
  // Refers to the owner's image, so a new or cleared picture needs only a repaint. The owner must
  // therefore outlive the panel.
  const QImage& picture_;
};

bool x11_session() {
  // XWayland offers an X server, but it neither hides the compositor's cursor nor sees the
  // pointer over other applications' windows.
  return QGuiApplication::platformName() == QLatin1String("xcb") &&
         std::getenv("WAYLAND_DISPLAY") == nullptr;
}

} // namespace

X11SkillCursorDesktop::X11SkillCursorDesktop() {
  if (!x11_session()) {
    return;
  }
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    return;
  }
  root_ = DefaultRootWindow(display_);
  active_atom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  // The window manager publishes the active window as a property of the root, so a property change
  // there announces a switch.
  XSelectInput(display_, root_, PropertyChangeMask);
  XFlush(display_);
  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read_events(); });
}

X11SkillCursorDesktop::~X11SkillCursorDesktop() {
  // The order matters: the notifier goes before the connection whose socket it watches, and the
  // panel goes while the picture it refers to still exists. The panel pointer is a QPointer, so it
  // is null if something else deleted the panel first.
  notifier_.reset();
  delete panel_.data();
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

// Created once and kept: showing and hiding it later cost nothing but a map.
bool X11SkillCursorDesktop::prepare_panel() {
  if (panel_ == nullptr) {
    panel_ = new CursorPanel(picture_);
    panel_->resize(static_cast<int>(std::lround(side_)), static_cast<int>(std::lround(side_)));
  }
  return panel_ != nullptr;
}

std::optional<std::uint32_t> X11SkillCursorDesktop::set_picture(std::span<const std::uint8_t> png) {
  QImage decoded;
  // Only a square PNG is taken: 64 by 64 returns 64, while 64 by 32 returns none and leaves the
  // earlier picture in place.
  if (!decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG") ||
      decoded.width() <= 0 || decoded.width() != decoded.height()) {
    return std::nullopt;
  }
  picture_ = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  apply_shape();
  if (panel_ != nullptr) {
    panel_->update();
  }
  return static_cast<std::uint32_t>(picture_.width());
}

void X11SkillCursorDesktop::clear_picture() {
  picture_ = QImage();
  if (panel_ != nullptr) {
    panel_->update();
  }
}

void X11SkillCursorDesktop::set_side(double points) {
  side_ = points;
  if (panel_ != nullptr) {
    // At least one pixel, since 0.3 would round to 0. side_ keeps the unrounded value, which
    // centre_on uses.
    const int side = std::max(1, static_cast<int>(std::lround(points)));
    panel_->setFixedSize(side, side);
    apply_shape();
  }
}

// Without a compositor the transparent pixels would be drawn as a square: the window is cut to
// the picture's outline instead.
void X11SkillCursorDesktop::apply_shape() {
  if (panel_ == nullptr || picture_.isNull() ||
      panel_->testAttribute(Qt::WA_TranslucentBackground)) {
    return;
  }
  // The mask has to match both the picture and the panel's size, which is why set_picture and
  // set_side each end up here, set_side only after resizing.
  const QImage scaled =
      picture_.scaled(panel_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  panel_->setMask(QBitmap::fromImage(scaled.createAlphaMask()));
}

void X11SkillCursorDesktop::centre_on(platform::PhysicalPosition pointer) {
  if (panel_ == nullptr) {
    return;
  }
  const QScreen* screen = QGuiApplication::screenAt(QPoint(pointer.x, pointer.y));
  const double factor = screen != nullptr ? screen->devicePixelRatio() : 1.0;
  // The pointer comes in the server's pixels and the panel moves in Qt's scaled ones. With the
  // pointer at 400, a factor of 2 and a side of 64, the origin is 400 / 2 - 32 = 168.
  const QPoint origin(static_cast<int>(std::lround(pointer.x / factor - side_ / 2)),
                      static_cast<int>(std::lround(pointer.y / factor - side_ / 2)));
  if (panel_->pos() != origin) {
    panel_->move(origin);
  }
}

// Opacity needs a compositor; an unmapped panel is as invisible and costs nothing.
void X11SkillCursorDesktop::set_shown(bool shown) {
  if (panel_ == nullptr) {
    return;
  }
  if (shown) {
    panel_->show();
    panel_->raise();
  } else {
    panel_->hide();
  }
}

bool X11SkillCursorDesktop::shown() {
  return panel_ != nullptr && panel_->isVisible();
}

// Rendered by Qt rather than read back from the screen: without a compositor a screen image has
// no alpha, so it could not tell a painted picture from an empty panel.
std::optional<platform::SkillCursorPanelImage> X11SkillCursorDesktop::capture_panel() {
  if (panel_ == nullptr || !panel_->isVisible()) {
    return std::nullopt;
  }
  QImage image(panel_->size(), QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so whatever the picture doesn't cover
  // stays transparent from the fill above.
  panel_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  platform::SkillCursorPanelImage out;
  out.width = static_cast<std::uint64_t>(image.width());
  out.height = static_cast<std::uint64_t>(image.height());
  const auto row = static_cast<std::size_t>(image.width()) * 4;
  out.pixels.resize(row * static_cast<std::size_t>(image.height()));
  // The output is packed without gaps, four bytes a pixel: a 64 by 64 panel has rows of 256 bytes
  // and 16384 in all. Copying by row keeps it independent of QImage's own line stride.
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(out.pixels.data() + row * static_cast<std::size_t>(y), image.constScanLine(y), row);
  }
  out.x = panel_->x();
  out.y = panel_->y();
  out.side = panel_->width();
  return out;
}

bool X11SkillCursorDesktop::hide_system_cursor() {
  int event_base = 0;
  int error_base = 0;
  if (display_ == nullptr || XFixesQueryExtension(display_, &event_base, &error_base) == 0) {
    return false;
  }
  // Hiding on the root covers the windows inside it too. No reply is awaited, so without the flush
  // the request could linger in Xlib's buffer.
  XFixesHideCursor(display_, root_);
  XFlush(display_);
  return true;
}

void X11SkillCursorDesktop::show_system_cursor() {
  if (display_ != nullptr) {
    XFixesShowCursor(display_, root_);
    XFlush(display_);
  }
}

bool X11SkillCursorDesktop::owns_foreground() {
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The panel takes the focus for this application; the window manager may refuse, and then the
// activation's attempts run out.
void X11SkillCursorDesktop::activate() {
  if (panel_ == nullptr) {
    return;
  }
  // Showing comes first: it creates the native window, without which windowHandle() may be null
  // and there is nothing to activate.
  set_shown(true);
  if (QWindow* window = panel_->windowHandle()) {
    window->requestActivate();
  }
}

bool X11SkillCursorDesktop::ours(unsigned long window) const {
  for (const QWindow* own : QGuiApplication::allWindows()) {
    // The handle is tested first because winId() would create a native window for a QWindow that
    // has none yet.
    if (own->handle() != nullptr && own->winId() == window) {
      return true;
    }
  }
  return false;
}

std::optional<platform::ForegroundHolder> X11SkillCursorDesktop::foreground_holder() {
  if (display_ == nullptr) {
    return std::nullopt;
  }
  const std::vector<unsigned long> items =
      x11_property_items32(display_, root_, active_atom_, XA_WINDOW, 1);
  // A missing property gives an empty list and so 0, the same value a manager writes when no
  // window is active. Both mean no holder, as does a window of this application.
  const unsigned long active = items.size() == 1 ? items.front() : 0;
  if (active == 0 || ours(active)) {
    return std::nullopt;
  }
  return active;
}

bool X11SkillCursorDesktop::holder_exists(platform::ForegroundHolder holder) {
  if (display_ == nullptr) {
    return false;
  }
  // The error handler is process-wide, so it is swapped only around this query. The first sync
  // lets errors of earlier requests reach the old handler; the second makes sure this query's own
  // errors arrive before that handler is back.
  XSync(display_, False);
  XErrorHandler before = XSetErrorHandler(ignore_x_error);
  XWindowAttributes attributes;
  const int found = XGetWindowAttributes(display_, holder, &attributes);
  XSync(display_, False);
  XSetErrorHandler(before);
  return found != 0;
}

void X11SkillCursorDesktop::give_foreground(platform::ForegroundHolder holder) {
  if (display_ == nullptr) {
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The message names the window to activate but is sent to the root, where the two masks below
  // direct it to the window manager.
  event.xclient.window = holder;
  event.xclient.message_type = active_atom_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2; // a pager's request: managers honour it without focus rules
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

void X11SkillCursorDesktop::watch(
    std::function<void(SkillCursorDesktopEvent, std::optional<platform::ForegroundHolder>)>
        receiver) {
  receiver_ = std::move(receiver);
  // The handlers read receiver_ when they run, and `this` as the context object ends the
  // connections when this object is destroyed.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    receiver_(s == Qt::ApplicationActive ? SkillCursorDesktopEvent::became_active
                                         : SkillCursorDesktopEvent::resigned_active,
              std::nullopt);
  });
  connect(qApp, &QCoreApplication::aboutToQuit, this,
          [this] { receiver_(SkillCursorDesktopEvent::will_terminate, std::nullopt); });
}

void X11SkillCursorDesktop::read_events() {
  bool active_changed = false;
  // The queue is emptied before anything is reported, so three switches in one batch give a single
  // report, naming the window that is active by then.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == PropertyNotify && event.xproperty.atom == active_atom_) {
      active_changed = true;
    }
  }
  if (active_changed && receiver_) {
    // None when the active window is our own; applicationStateChanged reports that case.
    if (const std::optional<platform::ForegroundHolder> holder = foreground_holder()) {
      receiver_(SkillCursorDesktopEvent::other_activated, holder);
    }
  }
}

} // namespace zorlan::shell
