#include "shell/graphics_probe.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <filesystem>

namespace zorlan::shell {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

bool has_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) {
      return true;
    }
  }
  return false;
}

// Qt 6.4 draws on the X server unless told to use another platform plugin.
bool qt_uses_x11() {
  const auto platform = environment("QT_QPA_PLATFORM");
  return !platform || platform->empty() || platform->starts_with("xcb");
}

// A short connection of our own: Qt has not opened its own yet. An X server without DRI3 or
// DRI2 (a virtual frame buffer, say) leaves Mesa only its software rasteriser.
std::optional<bool> x_direct_rendering() {
  if (!qt_uses_x11()) {
    return std::nullopt;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return std::nullopt;
  }
  int opcode = 0;
  int event = 0;
  int error = 0;
  const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) != 0 ||
                      XQueryExtension(display, "DRI2", &opcode, &event, &error) != 0;
  XCloseDisplay(display);
  return direct;
}

} // namespace

GraphicsFacts read_graphics_facts() {
  GraphicsFacts facts;
  facts.user_backend = environment("QT_QUICK_BACKEND");
  facts.user_gl_integration = environment("QT_XCB_GL_INTEGRATION");
  facts.libgl_always_software = environment("LIBGL_ALWAYS_SOFTWARE");
  facts.has_render_node = has_render_node();
  facts.x_direct_rendering = x_direct_rendering();
  return facts;
}

} // namespace zorlan::shell
