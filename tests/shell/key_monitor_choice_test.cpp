/*
 * Checks, case by case, two decisions behind key monitoring: whether keys are watched only in the
 * application's own windows, and which class a Qt key press belongs to.
 */
#include "shell/qt_local_key_monitor.h"
#include "shell/shell_key_monitor.h"

#include <gtest/gtest.h>

namespace zorlan::shell {
namespace {

TEST(KeyMonitorChoiceTest, WaylandOrTheSwitchKeepsTheMonitorToOurWindows) {
  struct Case {
    const char* platform;
    const char* session;
    const char* switch_value;
    bool local;
  };
  // One reason is enough for local keys: a wayland platform, a wayland session, or the switch set
  // to local. An unset, empty or "global" switch leaves the X11 rows global.
  const Case cases[] = {
      {"xcb", "x11", nullptr, false},
      {"xcb", nullptr, nullptr, false},
      {"xcb", "tty", "", false},
      {"xcb", "x11", "global", false},
      {"wayland", "wayland", nullptr, true},
      {"wayland", nullptr, nullptr, true},
      {"xcb", "wayland", nullptr, true}, // an X11 client of a Wayland session
      {"xcb", "x11", "local", true},
      {"offscreen", nullptr, "local", true},
  };
  for (const Case& c : cases) {
    // Null values are printed as a dash, since streaming a null char pointer is undefined.
    EXPECT_EQ(local_keys_only(c.platform, c.session, c.switch_value), c.local)
        << c.platform << " " << (c.session ? c.session : "-") << " "
        << (c.switch_value ? c.switch_value : "-");
  }
}

TEST(KeyMonitorChoiceTest, QtKeysAreClassedByTheirNativeKeyFirst) {
  using platform::KeyClass;
  struct Case {
    int qt_key;
    std::uint32_t native;
    KeyClass expected;
  };
  // Qt reports both shift keys as Key_Shift, so only the native value separates them: 0xffe1 gives
  // LeftShift and 0xffe2 gives RightShift.
  const Case cases[] = {
      {Qt::Key_Shift, 0xffe1, KeyClass::LeftShift},  {Qt::Key_Shift, 0xffe2, KeyClass::RightShift},
      {Qt::Key_Shift, 0, KeyClass::LeftShift}, // no native key: a side must still be named
      {Qt::Key_Control, 0xffe3, KeyClass::Modifier}, {Qt::Key_Alt, 0, KeyClass::Modifier},
      {Qt::Key_AltGr, 0, KeyClass::Modifier},        {Qt::Key_Meta, 0, KeyClass::Modifier},
      {Qt::Key_Super_L, 0, KeyClass::Modifier},      {Qt::Key_CapsLock, 0, KeyClass::Modifier},
      {Qt::Key_NumLock, 0, KeyClass::Modifier},      {Qt::Key_A, 0x61, KeyClass::Other},
      {Qt::Key_Return, 0xff0d, KeyClass::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_qt_key(c.qt_key, c.native), c.expected) << c.qt_key;
  }
}

} // namespace
} // namespace zorlan::shell
