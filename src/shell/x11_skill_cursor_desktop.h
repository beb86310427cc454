#pragma once

// The skill cursor's desktop on X11: a frameless, stays-on-top tool window that lets every
// click through and carries the picture, the system cursor hidden through XFixes, and the
// foreground read from and asked of the window manager (EWMH _NET_ACTIVE_WINDOW). It speaks to
// the server over an Xlib connection of its own, whose event masks and hidden cursor are its
// own. If the process dies, the server shows the cursor again by itself. On the GUI thread.
//
// On Wayland (XWayland included) nothing may hide the cursor or read the pointer everywhere:
// hiding fails, so an install fails and the skill plays with the system cursor.

#include "platform/skill_cursor_desktop.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace zorlan::shell {

class X11SkillCursorDesktop final : public QObject, public platform::SkillCursorDesktop {
public:
  X11SkillCursorDesktop();
  ~X11SkillCursorDesktop() override;

  bool prepare_panel() override;
  std::optional<std::uint32_t> set_picture(std::span<const std::uint8_t> png) override;
  void clear_picture() override;
  bool has_picture() override { return !picture_.isNull(); }
  void set_side(double points) override;
  void centre_on(platform::PhysicalPosition pointer) override;
  void set_shown(bool shown) override;
  bool shown() override;
  std::optional<platform::SkillCursorPanelImage> capture_panel() override;
  bool hide_system_cursor() override;
  void show_system_cursor() override;
  bool owns_foreground() override;
  void activate() override;
  std::optional<platform::ForegroundHolder> foreground_holder() override;
  bool holder_exists(platform::ForegroundHolder holder) override;
  void give_foreground(platform::ForegroundHolder holder) override;
  void watch(std::function<void(platform::SkillCursorDesktopEvent,
                                std::optional<platform::ForegroundHolder>)>
                 receiver) override;

  // The panel, for tests; null before prepare_panel.
  QWidget* panel() const { return panel_; }

private:
  void read_events();
  void apply_shape();
  bool ours(unsigned long window) const;

  _XDisplay* display_ = nullptr;
  unsigned long root_ = 0;
  unsigned long active_atom_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  QPointer<QWidget> panel_;
  QImage picture_;
  double side_ = 64;
  std::function<void(platform::SkillCursorDesktopEvent, std::optional<platform::ForegroundHolder>)>
      receiver_;
};

} // namespace zorlan::shell
