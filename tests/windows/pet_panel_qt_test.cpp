// The pet panel and its cover as real windows under Xvfb with openbox: what the X server and
// the screen show, not what Qt believes. The composited suites run with xcompmgr, the other one
// without a compositing manager (see the CTest entries).

#include "app/app.h"
#include "app/app_state.h"
#include "app_on_display.h"
#include "core/log.h"
#include "shell/qt_pet_panel_surface.h"
#include "shell/qt_window_system.h"
#include "shell/x11_desktop.h"
#include "skills/pet_window/skill_menu.h"
#include "spin_until.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_settings.h"
#include "windows/pet_snapshot_leases.h"
#include "windows/pet_surface_evidence.h"
#include "windows/pet_window_hooks.h"
#include "windows/pet_window_layout.h"
#include "x11_test_display.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zorlan::shell {
namespace {

using platform::PanelFrame;
using test::X11Rect;

using test::spin_until;

constexpr std::uint32_t kBehind = 0x2050C0; // the normal window's colour
constexpr std::uint32_t kSquare = 0xE02010; // the pet page's opaque square

// The pet's page: transparent but for a square at 50,50 of 100 × 100.
const QString kPage =
    QStringLiteral("<html><body style='margin:0;background:transparent'>"
                   "<div style='position:absolute;left:50px;top:50px;width:100px;height:100px;"
                   "background:#e02010'></div></body></html>");

// A pet page whose drawing sits on the stage: a 40-pixel bar along the window's bottom edge,
// transparent above it.
const QString kStageBarPage =
    QStringLiteral("<html><body style='margin:0;background:transparent'>"
                   "<div style='position:fixed;left:0;right:0;bottom:0;height:40px;"
                   "background:#e02010'></div></body></html>");

bool close_colour(std::optional<std::uint32_t> pixel, std::uint32_t expected) {
  if (!pixel) {
    return false;
  }
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((*pixel >> shift) & 0xFF) -
                 static_cast<int>((expected >> shift) & 0xFF)) > 6) {
      return false;
    }
  }
  return true;
}

std::string hex(std::optional<std::uint32_t> pixel) {
  char text[16] = "none";
  if (pixel) {
    std::snprintf(text, sizeof text, "%06X", *pixel);
  }
  return text;
}

// Waits until the screen shows `expected` at the point; the message names what it showed.
testing::AssertionResult screen_shows(int x, int y, std::uint32_t expected) {
  if (spin_until([&] { return close_colour(test::x11_screen_pixel(x, y), expected); })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "at " << x << "," << y << " the screen shows " << hex(test::x11_screen_pixel(x, y))
         << ", not " << hex(expected);
}

// Clicks the first button at a point of the screen, as a person would: the pointer comes from
// beside the point, so that every click starts with a move. (xdotool's --sync waits for a move
// that never comes when the pointer is there already.)
bool click_at(int x, int y) {
  return QProcess::execute(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QString::number(x - 1), QString::number(y),
                            QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                            QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// Which top-level window each mouse press reached, and how often the pet was shown or hidden.
class Recorder final : public QObject {
public:
  QWidget* pet = nullptr;
  std::vector<QWidget*> pressed;
  int pet_shows = 0;
  int pet_hides = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A second click soon after the first at the same place arrives as a double click.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && watched->isWidgetType()) {
      pressed.push_back(static_cast<QWidget*>(watched)->window());
    }
    if (watched == pet && event->type() == QEvent::Show) {
      ++pet_shows;
    }
    if (watched == pet && event->type() == QEvent::Hide) {
      ++pet_hides;
    }
    return QObject::eventFilter(watched, event);
  }
};

// A solid normal window, and the pet panel built the way the shell builds it, known to the
// window system as "pet".
class PetPanelTest : public testing::Test {
protected:
  PetPanelTest() : surface_([this](std::string_view label) { return system_.window_of(label); }) {
    qApp->installEventFilter(&recorder_);
  }
  ~PetPanelTest() override { qApp->removeEventFilter(&recorder_); }

  // Shows the normal window at `rect` and waits until the window manager has focused it.
  void show_behind(const QRect& rect) {
    behind_->setWindowTitle(QStringLiteral("behind"));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgb(kBehind));
    behind_->setPalette(palette);
    behind_->setAutoFillBackground(true);
    behind_->setGeometry(rect);
    behind_->show();
    behind_->activateWindow();
    // Qt can hear of the focus before the window manager names the active window on the root.
    ASSERT_TRUE(spin_until([&] {
      return test::x11_viewable(behind_->winId()) &&
             QApplication::activeWindow() == behind_.get() &&
             test::x11_active_window() == behind_->winId();
    }));
  }

  // Creates the pet panel, with its page when `with_page`, at `frame` (not shown yet).
  void make_pet(const QRect& frame, bool with_page, const QString& page = kPage) {
    pet_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus);
    pet_->setAttribute(Qt::WA_ShowWithoutActivating);
    pet_->setAttribute(Qt::WA_TranslucentBackground);
    pet_->setGeometry(frame);
    QWebEngineView* view = nullptr;
    if (with_page) {
      view = new QWebEngineView(pet_.get());
      view->page()->setBackgroundColor(Qt::transparent);
      auto* layout = new QVBoxLayout(pet_.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(view);
      QObject::connect(view, &QWebEngineView::loadFinished, [this](bool ok) { loaded_ = ok; });
      view->setHtml(page);
    }
    system_.attach(QStringLiteral("pet"), pet_.get(), view);
    surface_.attach(pet_.get(), view);
    recorder_.pet = pet_.get();
  }

  void show_pet() {
    pet_->show();
    ASSERT_TRUE(spin_until([&] { return test::x11_viewable(pet_->winId()); }));
  }

  // The screen point at x, y inside the pet panel.
  QPoint on_pet(int x, int y) const { return pet_->geometry().topLeft() + QPoint(x, y); }

  // Clicks at x, y inside the pet panel; answers the window that got the press.
  QWidget* press_on_pet(int x, int y) {
    recorder_.pressed.clear();
    const QPoint point = on_pet(x, y);
    EXPECT_TRUE(click_at(point.x(), point.y())) << "xdotool failed";
    return spin_until([&] { return !recorder_.pressed.empty(); }) ? recorder_.pressed.front()
                                                                  : nullptr;
  }

  std::unique_ptr<QWidget> behind_ = std::make_unique<QWidget>();
  std::unique_ptr<QWidget> pet_ = std::make_unique<QWidget>();
  QtWindowSystem system_;
  QtPetPanelSurface surface_;
  Recorder recorder_;
  bool loaded_ = false;
};

// The behind window's client area on the screen, and a 200 × 200 pet frame well inside it.
const QRect kBehindRect(200, 150, 600, 450);
const QRect kPetRect(300, 250, 200, 200);

using PetPanelComposited = PetPanelTest;

TEST_F(PetPanelComposited, MapsFramelessAboveANormalWindowWithoutTakingFocus) {
  show_behind(kBehindRect);
  const auto focused = test::x11_active_window();
  ASSERT_TRUE(focused.has_value());
  make_pet(kPetRect, false);
  show_pet();

  // No decoration: the window manager's frame is the panel itself, where it was asked to be.
  EXPECT_EQ(test::x11_frame_extents(pet_->winId()), (std::array<long, 4>{0, 0, 0, 0}));
  EXPECT_EQ(test::x11_frame_geometry(pet_->winId()), (X11Rect{300, 250, 200, 200}));
  EXPECT_EQ(test::x11_root_geometry(pet_->winId()), (X11Rect{300, 250, 200, 200}));
  EXPECT_EQ(surface_.pet_frame(), (PanelFrame{300, 250, 200, 200}));
  // The normal window had the focus and keeps it.
  EXPECT_EQ(test::x11_active_window(), focused);
  EXPECT_EQ(QApplication::activeWindow(), behind_.get());
  // On top, even after the normal window is raised again.
  EXPECT_GT(test::x11_stacking_index(pet_->winId()), test::x11_stacking_index(behind_->winId()));
  behind_->raise();
  behind_->activateWindow();
  ASSERT_TRUE(spin_until([&] { return QApplication::activeWindow() == behind_.get(); }));
  EXPECT_GT(test::x11_stacking_index(pet_->winId()), test::x11_stacking_index(behind_->winId()));
}

// A panel placed while hidden (the reminder card is) is shown where it was placed, not where its
// native window was made: the window manager places a new window from its native hints.
TEST_F(PetPanelComposited, APanelPlacedWhileHiddenIsShownThere) {
  make_pet(QRect(0, 0, 200, 120), false);
  pet_->winId(); // made at the top-left corner
  ASSERT_TRUE(system_.set_physical_position("pet", {620, 40}).ok());
  ASSERT_TRUE(system_.show("pet").ok());
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(pet_->winId()); }));
  EXPECT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{620, 40, 200, 120};
  })) << "shown at the corner it was made at";
}

TEST_F(PetPanelComposited, FrameAndAlphaChangeWithoutRemappingTheWindow) {
  make_pet(kPetRect, false);
  show_pet();
  EXPECT_EQ(surface_.pet_backing_scale(), 1.0);
  const int shows = recorder_.pet_shows;

  surface_.set_pet_frame({420, 300, 180, 240});
  EXPECT_EQ(surface_.pet_frame(), (PanelFrame{420, 300, 180, 240}));
  EXPECT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{420, 300, 180, 240};
  }));

  surface_.set_pet_alpha(0.001);
  EXPECT_NEAR(surface_.pet_alpha(), 0.001, 1e-9);
  // The compositing manager reads the opacity from the property, in 1/2³² − 1 steps.
  const auto opacity = test::x11_window_cardinal(pet_->winId(), "_NET_WM_WINDOW_OPACITY");
  ASSERT_TRUE(opacity.has_value());
  EXPECT_NEAR(static_cast<double>(*opacity) / 0xFFFFFFFFU, 0.001, 1e-6);
  surface_.set_pet_alpha(1);
  EXPECT_EQ(surface_.pet_alpha(), 1.0);

  EXPECT_TRUE(test::x11_viewable(pet_->winId()));
  EXPECT_EQ(recorder_.pet_shows, shows);
  EXPECT_EQ(recorder_.pet_hides, 0);
}

TEST_F(PetPanelComposited, TransparentAreasShowTheWindowBehind) {
  EXPECT_TRUE(x11_compositing_manager_running());
  show_behind(kBehindRect);
  make_pet(kPetRect, true);
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));

  EXPECT_TRUE(screen_shows(400, 350, kSquare)) << "the page's square";
  EXPECT_TRUE(screen_shows(310, 260, kBehind)) << "the page's transparent corner";
  EXPECT_TRUE(screen_shows(490, 440, kBehind)) << "the page's transparent corner";
  EXPECT_TRUE(screen_shows(250, 200, kBehind)) << "beside the panel";
}

TEST_F(PetPanelComposited, ClickThroughSetsTheInputShapeWithoutRemapping) {
  show_behind(kBehindRect);
  make_pet(kPetRect, false);
  // Asked before the panel has a native window: applied when it gets one.
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", true).ok());
  show_pet();
  const int shows = recorder_.pet_shows;
  // Waits until the window manager's frame lets clicks through as the panel does, then clicks
  // the middle of the panel; answers the window that got the press.
  const auto click_pet = [&](bool ignoring) -> QWidget* {
    EXPECT_EQ(test::x11_input_rectangles(pet_->winId()) == 0, ignoring);
    EXPECT_TRUE(spin_until([&] {
      return (test::x11_input_rectangles(pet_->winId(), true) == 0) == ignoring;
    })) << "the frame's input shape";
    recorder_.pressed.clear();
    const QPoint point = on_pet(100, 100);
    EXPECT_TRUE(click_at(point.x(), point.y())) << "xdotool failed";
    return spin_until([&] { return !recorder_.pressed.empty(); }) ? recorder_.pressed.front()
                                                                  : nullptr;
  };
  EXPECT_EQ(click_pet(true), behind_.get()) << "set before the panel was shown";

  for (const bool ignore : {false, true, false}) {
    SCOPED_TRACE(ignore ? "ignoring the pointer" : "taking the pointer");
    ASSERT_TRUE(system_.set_ignore_cursor_events("pet", ignore).ok());
    EXPECT_FALSE(pet_->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(click_pet(ignore), ignore ? behind_.get() : pet_.get());
  }
  // Never hidden and shown again on the way, neither for Qt nor for the X server.
  EXPECT_EQ(recorder_.pet_shows, shows);
  EXPECT_EQ(recorder_.pet_hides, 0);
  EXPECT_TRUE(test::x11_viewable(pet_->winId()));
}

// The panel's clear pixels let clicks through, as a window server that looks at alpha would:
// the page's square and its hints take the pointer, nothing else does; the window manager's
// frame lets through what the panel lets through.
TEST_F(PetPanelComposited, TakesThePointerOnlyWhereItDrawsAndOverItsHints) {
  show_behind(kBehindRect);
  make_pet(kPetRect, true);
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", true).ok());
  // A hint in the page's clear top-left corner.
  ASSERT_TRUE(system_.set_drawn_pointer_region("pet", {{0, 0, 20, 20}}).ok());
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));
  ASSERT_TRUE(screen_shows(400, 350, kSquare));
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", false).ok());
  const auto click = [&](int x, int y) { return press_on_pet(x, y); };
  EXPECT_GT(test::x11_input_rectangles(pet_->winId(), true), 0) << "the frame's input shape";
  EXPECT_EQ(click(100, 100), pet_.get()) << "the square";
  EXPECT_EQ(click(30, 100), behind_.get()) << "20 pixels left of the square";
  EXPECT_EQ(click(10, 10), pet_.get()) << "the hint";
  EXPECT_EQ(click(180, 180), behind_.get()) << "the clear corner";

  // New hints replace the old ones.
  ASSERT_TRUE(system_.set_drawn_pointer_region("pet", {}).ok());
  EXPECT_EQ(click(10, 10), behind_.get()) << "the hint is gone";
  EXPECT_EQ(click(100, 100), pet_.get()) << "the square";
  // Click-through again: the square too.
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", true).ok());
  EXPECT_EQ(click(100, 100), behind_.get()) << "click-through";
  EXPECT_EQ(test::x11_input_rectangles(pet_->winId(), true), 0) << "the frame's input shape";
}

TEST_F(PetPanelComposited, CoverShowsTheCaptureAboveThePetAndLetsClicksThrough) {
  show_behind(kBehindRect);
  make_pet(kPetRect, true);
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));
  ASSERT_TRUE(screen_shows(400, 350, kSquare));

  // The grab holds the page's pixels, and its transparent ones stay transparent.
  const auto size = surface_.capture_pet();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, (platform::PhysicalSize{200, 200}));

  ASSERT_TRUE(surface_.ensure_cover({300, 250, 200, 200}));
  EXPECT_FALSE(surface_.ensure_cover({0, 0, 10, 10})) << "the cover exists already";
  EXPECT_TRUE(surface_.has_cover());
  EXPECT_FALSE(surface_.cover_visible());
  surface_.show_capture({0, 0, 200, 200});
  surface_.set_cover_alpha(1);
  surface_.raise_cover();
  QWidget* cover = surface_.cover_window();
  ASSERT_NE(cover, nullptr);
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(cover->winId()); }));
  EXPECT_TRUE(surface_.cover_visible());
  EXPECT_EQ(surface_.cover_frame(), (PanelFrame{300, 250, 200, 200}));
  EXPECT_TRUE(surface_.cover_on_active_workspace());
  EXPECT_EQ(test::x11_window_desktop(cover->winId()), 0xFFFFFFFFU);
  EXPECT_TRUE(spin_until([&] {
    return test::x11_stacking_index(cover->winId()) == test::x11_stacking_index(pet_->winId()) + 1;
  })) << "the cover sits directly above the pet";
  EXPECT_EQ(QApplication::activeWindow(), behind_.get()) << "the cover takes no focus";

  // The pet leaves and fades out; the cover still shows it where it was.
  surface_.set_pet_frame({820, 500, 200, 200});
  surface_.set_pet_alpha(0.001);
  ASSERT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{820, 500, 200, 200};
  }));
  EXPECT_TRUE(screen_shows(400, 350, kSquare)) << "the captured square";
  EXPECT_TRUE(screen_shows(310, 260, kBehind)) << "the capture's transparent corner";
  EXPECT_TRUE(spin_until([&] { return !close_colour(test::x11_screen_pixel(920, 600), kSquare); }))
      << "the faded pet is not seen";

  // Clicks on the cover reach the window below.
  EXPECT_EQ(test::x11_input_rectangles(cover->winId()), 0);
  EXPECT_TRUE(spin_until([&] { return test::x11_input_rectangles(cover->winId(), true) == 0; }))
      << "the frame's input shape";
  recorder_.pressed.clear();
  ASSERT_TRUE(click_at(400, 350)) << "xdotool failed";
  ASSERT_TRUE(spin_until([&] { return !recorder_.pressed.empty(); }));
  EXPECT_EQ(recorder_.pressed.front(), behind_.get());

  // Moving the cover and dropping it to idle keeps it ordered in.
  surface_.set_cover_frame({320, 260, 100, 100});
  EXPECT_EQ(surface_.cover_frame(), (PanelFrame{320, 260, 100, 100}));
  surface_.set_cover_alpha(0.001);
  EXPECT_TRUE(surface_.cover_visible());
  EXPECT_TRUE(test::x11_viewable(cover->winId())) << "with a compositor the idle cover stays";
}

TEST_F(PetPanelComposited, StacksThePetBelowAnotherPanelAndRaisesItAgain) {
  show_behind(kBehindRect);
  make_pet(kPetRect, false);
  // Ordering the hidden panel in shows it, without taking the focus.
  surface_.raise_pet();
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(pet_->winId()); }));
  EXPECT_EQ(QApplication::activeWindow(), behind_.get());
  QWidget other;
  other.setWindowFlags(pet_->windowFlags());
  other.setAttribute(Qt::WA_ShowWithoutActivating);
  other.setGeometry(350, 300, 100, 100);
  system_.attach(QStringLiteral("bubble"), &other, nullptr);
  other.show();
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(other.winId()); }));
  const auto pet_index = [&] { return test::x11_stacking_index(pet_->winId()); };
  const auto other_index = [&] { return test::x11_stacking_index(other.winId()); };
  ASSERT_TRUE(spin_until([&] { return other_index() > pet_index(); }));

  surface_.raise_pet();
  EXPECT_TRUE(spin_until([&] { return pet_index() > other_index(); }));
  surface_.lower_pet_below("bubble");
  EXPECT_TRUE(spin_until([&] { return pet_index() + 1 == other_index(); }));
  surface_.lower_pet_below("nowhere");
  surface_.raise_pet();
  EXPECT_TRUE(spin_until([&] { return pet_index() > other_index(); }));
}

TEST_F(PetPanelComposited, ALevelChangeRestacksThePanelWithoutRemappingIt) {
  show_behind(kBehindRect);
  make_pet(kPetRect, false);
  show_pet();
  const int shows = recorder_.pet_shows;
  const auto above = [&] {
    return test::x11_window_state_has(pet_->winId(), "_NET_WM_STATE_ABOVE");
  };
  const auto pet_index = [&] { return test::x11_stacking_index(pet_->winId()); };
  const auto behind_index = [&] { return test::x11_stacking_index(behind_->winId()); };
  ASSERT_TRUE(spin_until(above));

  // Among the ordinary windows: the focused normal window, raised, covers it.
  ASSERT_TRUE(system_.set_window_level("pet", platform::WindowLevel::normal).ok());
  ASSERT_TRUE(spin_until([&] { return !above(); }));
  behind_->raise();
  EXPECT_TRUE(spin_until([&] { return behind_index() > pet_index(); }));

  ASSERT_TRUE(system_.set_window_level("pet", platform::WindowLevel::raised_on_top).ok());
  EXPECT_TRUE(spin_until([&] { return above() && pet_index() > behind_index(); }));
  behind_->raise();
  behind_->activateWindow();
  ASSERT_TRUE(spin_until([&] { return QApplication::activeWindow() == behind_.get(); }));
  EXPECT_GT(pet_index(), behind_index());

  EXPECT_TRUE(test::x11_viewable(pet_->winId()));
  EXPECT_EQ(recorder_.pet_shows, shows);
  EXPECT_EQ(recorder_.pet_hides, 0);
}

TEST_F(PetPanelComposited, AFocusablePanelTakesTheKeyboardWhenShownAndFocused) {
  show_behind(kBehindRect);
  QWidget other;
  other.setWindowTitle(QStringLiteral("other of ours"));
  other.setGeometry(600, 500, 200, 150);
  other.show();
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(other.winId()); }));
  const auto other_below_behind = [&] {
    return test::x11_stacking_index(other.winId()) < test::x11_stacking_index(behind_->winId());
  };
  const auto behind_on_top = [&] {
    return QApplication::activeWindow() == behind_.get() && other_below_behind();
  };
  // Openbox focuses and raises a newly mapped window when it gets round to it, which can be
  // after `behind_` was activated: activate `behind_` until it stays on top.
  bool settled = false;
  for (int attempt = 0; attempt < 10 && !settled; ++attempt) {
    behind_->raise();
    behind_->activateWindow();
    settled = spin_until(behind_on_top) && test::holds_for(300, behind_on_top);
  }
  ASSERT_TRUE(settled);

  QWidget panel;
  panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  panel.setAttribute(Qt::WA_ShowWithoutActivating);
  panel.setGeometry(350, 300, 200, 200);
  system_.attach(QStringLiteral("ask"), &panel, nullptr);
  // Shown alone it takes nothing.
  ASSERT_TRUE(system_.show("ask").ok());
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(panel.winId()); }));
  EXPECT_EQ(QApplication::activeWindow(), behind_.get());

  ASSERT_TRUE(system_.show_and_focus("ask").ok());
  EXPECT_TRUE(spin_until([&] {
    return QApplication::activeWindow() == &panel && test::x11_active_window() == panel.winId();
  }));
  // No other window of ours came forward with it.
  EXPECT_TRUE(other_below_behind());
}

// Remembers the geometry lease a resize asks the page to release.
class ReleaseRecorder final : public windows::PetWindowHooks {
public:
  std::vector<std::optional<std::uint64_t>> releases;
  void refresh_ask_native_state() override {}
  void refresh_reminder_delivery_window() override {}
  bool prepare_pet_skill_cursor_panel() override { return true; }
  core::Status set_pet_skill_cursor(const std::optional<std::string>&) override { return {}; }
  void request_pet_geometry_snapshot_release(std::optional<std::uint64_t> generation) override {
    releases.push_back(generation);
  }
};

TEST_F(PetPanelComposited, AScaleChangeResizesThePetAroundItsStage) {
  show_behind(kBehindRect);
  make_pet(QRect(400, 200, 292, 380), true);
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));
  windows::PetSnapshotLeases leases(surface_, system_);
  ASSERT_TRUE(leases.prepare_snapshot_panel());
  test::AppOnDisplay on_display(system_, leases);
  ReleaseRecorder hooks;

  // The plain layout: 292 × 234 at scale 0.5, the stage's centre still at (546, 434).
  auto scaled = windows::set_pet_scale(on_display.app, on_display.app.state(), hooks, 0.5);
  ASSERT_TRUE(scaled.ok()) << scaled.error();
  EXPECT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{400, 273, 292, 234};
  })) << "the panel's frame on the X server";
  EXPECT_EQ(QApplication::activeWindow(), behind_.get()) << "resizing takes no focus";

  // With the skill menu's layout the frame changes behind the cover, which shows the pet as it
  // was until the page lets it go.
  pet_->setGeometry(300, 100, 408, 632);
  ASSERT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{300, 100, 408, 632};
  }));
  on_display.app.state().skill_menu_open = true;
  scaled = windows::set_pet_scale(on_display.app, on_display.app.state(), hooks, 1.0);
  ASSERT_TRUE(scaled.ok()) << scaled.error();
  scaled = windows::set_pet_scale(on_display.app, on_display.app.state(), hooks, 0.5);
  ASSERT_TRUE(scaled.ok()) << scaled.error();
  ASSERT_EQ(hooks.releases.size(), 2U);
  ASSERT_TRUE(hooks.releases.back().has_value());
  EXPECT_EQ(surface_.pet_frame(), (PanelFrame{416, 343, 292, 316}));
  EXPECT_TRUE(leases.snapshot_lease_is_active(2, *hooks.releases.back()));
  QWidget* cover = surface_.cover_window();
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(spin_until([&] { return test::x11_viewable(cover->winId()); }));
  EXPECT_EQ(surface_.cover_frame(), (PanelFrame{300, 100, 408, 632}));

  leases.finish_frame_transition(*hooks.releases.back(), true);
  EXPECT_FALSE(leases.lease_held(platform::PetSnapshotLeaseOwner::Geometry));
  EXPECT_EQ(surface_.pet_alpha(), 1.0);
}

// The geometry hand-shake as the pet page drives it, over real windows: the scale change asks
// the page for the release, the page's evidence queries first reveal the re-rendered pet under
// the cover and then count it, and the finish takes the cover down.
TEST_F(PetPanelComposited, AGeometryLeaseEndsOnceTheEvidenceShowsThePetDrawnAgain) {
  show_behind(kBehindRect);
  make_pet(QRect(300, 100, 408, 632), true, kStageBarPage);
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));
  ASSERT_TRUE(screen_shows(500, 712, kSquare)) << "the bar is drawn before the capture";
  windows::PetSnapshotLeases leases(surface_, system_);
  ASSERT_TRUE(leases.prepare_snapshot_panel());
  test::AppOnDisplay on_display(system_, leases);
  windows::UnbuiltPetWindowHooks hooks(&on_display.app);
  app::AppState& state = on_display.app.state();
  state.skill_menu_open = true;

  ASSERT_TRUE(windows::set_pet_scale(on_display.app, state, hooks, 0.5).ok());
  std::vector<test::EmittedEvent> releases;
  for (const auto& event : on_display.events.events()) {
    if (event.event == windows::kGeometrySnapshotReleaseEvent) {
      releases.push_back(event);
    }
  }
  ASSERT_EQ(releases.size(), 1U);
  EXPECT_EQ(releases[0].label, "pet");
  const std::string& payload = releases[0].payload;
  const std::uint64_t generation = std::stoull(payload.substr(payload.find(':') + 1));
  EXPECT_EQ(payload, windows::geometry_snapshot_release_json(generation));
  ASSERT_TRUE(leases.snapshot_lease_is_active(2, generation));
  ASSERT_EQ(surface_.pet_alpha(), windows::kHiddenPanelAlpha);

  // While the cover is up its own capture is what the bounds describe, once it is painted.
  std::optional<platform::PetWindowSurfaceBoundsTrace> covered;
  EXPECT_TRUE(spin_until([&] {
    covered = leases.capture_surface_bounds();
    return covered && covered->bounds.content.has_value();
  })) << "the captured bar";
  ASSERT_TRUE(covered.has_value());
  EXPECT_TRUE(covered->from_snapshot);
  EXPECT_TRUE(covered->transition_snapshot.has_value());

  auto layout = windows::current_pet_window_layout(state);
  ASSERT_TRUE(layout.ok());
  const auto stage = windows::stage_fractions(*layout);
  const auto first = leases.stage_surface_evidence(stage);
  EXPECT_TRUE(first.pet_window_on_active_space);
  EXPECT_FALSE(first.capture_succeeded) << "the first query only shows the pet again";
  EXPECT_EQ(surface_.pet_alpha(), 1.0);
  EXPECT_TRUE(leases.snapshot_lease_is_active(2, generation)) << "the cover stays up";

  // The page re-renders at the new size beneath the cover, in its own time (under load the
  // first frames can still hold the old drawing); the evidence then counts the bar across the
  // stage's full width.
  const auto full_bar = static_cast<std::uint64_t>(std::lround(layout->stage_width)) * 40U;
  windows::PetStageSurfaceEvidence evidence;
  EXPECT_TRUE(spin_until([&] {
    evidence = windows::stage_surface_evidence(leases.stage_surface_evidence(stage));
    return evidence.stage_has_visible_pixels && evidence.stage_has_transparent_content &&
           evidence.stage_visible_pixel_count == full_bar;
  })) << "visible "
      << evidence.stage_visible_pixel_count << " of " << evidence.stage_sampled_pixel_count;
  EXPECT_EQ(evidence.stage_visible_pixel_count, full_bar);

  leases.finish_frame_transition(generation, true);
  EXPECT_FALSE(leases.snapshot_lease_is_active(2, generation));
  EXPECT_EQ(surface_.pet_alpha(), 1.0);
  const auto uncovered = leases.capture_surface_bounds();
  ASSERT_TRUE(uncovered.has_value());
  EXPECT_FALSE(uncovered->from_snapshot);
  ASSERT_TRUE(uncovered->bounds.content.has_value());
  EXPECT_EQ(uncovered->bounds.content->y, 0) << "the bar lies on the bottom edge";
  EXPECT_EQ(uncovered->bounds.content->height, 40);
}

// The skill menu grows the real panel around its stage and shrinks it back, the stage's centre
// fixed on the screen; the page's finish ends the menu's cover.
TEST_F(PetPanelComposited, TheSkillMenuGrowsThePanelAroundItsStageAndShrinksItBack) {
  show_behind(kBehindRect);
  make_pet(QRect(400, 300, 292, 380), true);
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));
  windows::PetSnapshotLeases leases(surface_, system_);
  ASSERT_TRUE(leases.prepare_snapshot_panel());
  app::Settings settings;
  pets::PetProfile mochi;
  mochi.id = "mochi";
  settings.pets.push_back(mochi);
  settings.active_pet_id = "mochi";
  test::AppOnDisplay on_display(system_, leases, settings);
  ReleaseRecorder hooks;
  app::AppState& state = on_display.app.state();

  auto opened = skills::set_pet_skill_menu_open(on_display.app, state, hooks, true, std::nullopt);
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_TRUE(opened->has_value());
  // The stage (292 points square) stays centred on (546, 534): 116 points in, 340 down.
  EXPECT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{284, 48, 408, 632};
  })) << "the panel's frame on the X server";
  EXPECT_TRUE(leases.snapshot_lease_is_active(0, **opened));
  ASSERT_TRUE(
      skills::finish_pet_skill_menu_resize_transition(on_display.app, true, **opened, "qt-menu")
          .ok());
  EXPECT_FALSE(leases.snapshot_lease_is_active(0, **opened));
  EXPECT_EQ(surface_.pet_alpha(), 1.0);

  auto closed = skills::set_pet_skill_menu_open(on_display.app, state, hooks, false, std::nullopt);
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_TRUE(spin_until([&] {
    return test::x11_root_geometry(pet_->winId()) == X11Rect{400, 300, 292, 380};
  })) << "back where it stood";
  if (closed->has_value()) {
    leases.finish_frame_transition(**closed, false);
  }
  EXPECT_FALSE(leases.lease_held(platform::PetSnapshotLeaseOwner::SkillMenu));
}

TEST(PetPanelSurface, AnswersNothingBeforeThePanelIsKnown) {
  QtPetPanelSurface surface([](std::string_view) { return nullptr; });
  EXPECT_EQ(surface.pet_frame(), std::nullopt);
  EXPECT_EQ(surface.capture_pet(), std::nullopt);
  EXPECT_FALSE(surface.ensure_cover({0, 0, 10, 10}));
  EXPECT_FALSE(surface.has_cover());
  EXPECT_EQ(surface.cover_frame(), std::nullopt);
  surface.raise_cover();
  surface.set_pet_frame({0, 0, 10, 10});
  EXPECT_FALSE(surface.cover_visible());
  EXPECT_FALSE(surface.cover_on_active_workspace());
  EXPECT_EQ(surface.cover_window(), nullptr);

  // A panel that is gone is the same as none.
  auto pet = std::make_unique<QWidget>();
  surface.attach(pet.get(), nullptr);
  EXPECT_TRUE(surface.pet_frame().has_value());
  pet.reset();
  EXPECT_EQ(surface.pet_frame(), std::nullopt);
  EXPECT_EQ(surface.capture_pet(), std::nullopt);
}

// The same display without a compositing manager.
using PetPanelWithoutCompositor = PetPanelTest;

TEST_F(PetPanelWithoutCompositor, TransparentBackgroundBecomesOpaqueAndIsLoggedOnce) {
  EXPECT_FALSE(x11_compositing_manager_running());
  test::LogCapture log;
  show_behind(kBehindRect);
  make_pet(kPetRect, true);
  ASSERT_TRUE(system_.set_background_color("pet", platform::Color{0, 0, 0, 0}).ok());
  ASSERT_TRUE(system_.set_background_color("pet", platform::Color{0, 0, 0, 10}).ok());
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));

  const std::uint32_t window_colour = QPalette().color(QPalette::Window).rgb() & 0xFFFFFFU;
  ASSERT_NE(window_colour, 0U);
  EXPECT_TRUE(screen_shows(400, 350, kSquare)) << "the page's square";
  for (const QPoint point : {QPoint(310, 260), QPoint(490, 440), QPoint(320, 430)}) {
    EXPECT_TRUE(screen_shows(point.x(), point.y(), window_colour)) << "not black, not see-through";
  }
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[pet-window] no compositing manager: transparent windows "
                                     "are drawn on an opaque background"});
}

// Nothing blends the panel with the desktop, so all of it is drawn, and all of it takes the
// pointer.
TEST_F(PetPanelWithoutCompositor, AnOpaquePanelTakesThePointerEverywhere) {
  show_behind(kBehindRect);
  make_pet(kPetRect, true);
  ASSERT_TRUE(system_.set_background_color("pet", platform::Color{0, 0, 0, 0}).ok());
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", true).ok());
  ASSERT_TRUE(system_.set_drawn_pointer_region("pet", {}).ok());
  show_pet();
  ASSERT_TRUE(spin_until([&] { return loaded_; }));
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", false).ok());
  EXPECT_EQ(press_on_pet(180, 180), pet_.get()) << "the page's clear corner, drawn opaque";
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", true).ok());
  EXPECT_EQ(press_on_pet(100, 100), behind_.get()) << "click-through";
}

TEST_F(PetPanelWithoutCompositor, IdleCoverStaysUnmappedButCountsAsShown) {
  make_pet(kPetRect, false);
  show_pet();
  ASSERT_TRUE(surface_.ensure_cover({300, 250, 200, 200}));
  surface_.set_cover_alpha(0.001);
  surface_.raise_cover();
  QWidget* cover = surface_.cover_window();
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(surface_.cover_visible());
  EXPECT_TRUE(surface_.cover_on_active_workspace());
  EXPECT_FALSE(cover->isVisible()) << "an idle cover would be a black box";

  surface_.set_cover_alpha(1);
  ASSERT_TRUE(spin_until([&] { return test::x11_viewable(cover->winId()); }));
  EXPECT_TRUE(surface_.cover_visible());
  surface_.set_cover_alpha(0.001);
  EXPECT_FALSE(cover->isVisible());
  EXPECT_TRUE(surface_.cover_visible());
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // --desktop=composited or --desktop=plain: what the wrapper started; waits for it to run.
  const std::string prefix = "--desktop=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(prefix, 0) != 0) {
      continue;
    }
    const bool compositor = argument.substr(prefix.size()) == "composited";
    if (!zorlan::test::x11_wait_for_desktop(compositor, std::chrono::seconds(10))) {
      std::fprintf(stderr, "no window manager%s came up on the display\n",
                   compositor ? " and compositing manager" : "");
      return 2;
    }
  }
  // The web engine shares its GL contexts with the widgets; it must be said before the
  // application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
