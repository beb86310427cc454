#pragma once

// Which scene graph draws the windows. Without a GPU driver every GL call runs on the CPU
// (Mesa's software rasteriser): Qt Quick's own software renderer then costs less memory, start-up
// time and CPU than the GL path, and the web engine composites in software too.

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::shell {

inline constexpr std::string_view kSoftwareSceneGraph = "software";

struct GraphicsFacts {
  std::optional<std::string> user_backend;          // QT_QUICK_BACKEND as the user set it
  std::optional<std::string> user_gl_integration;   // QT_XCB_GL_INTEGRATION as the user set it
  std::optional<std::string> libgl_always_software; // LIBGL_ALWAYS_SOFTWARE as set
  bool has_render_node = false;                     // a GPU driver's /dev/dri/renderD* node
  // Whether the X server offers direct rendering (DRI3 or DRI2); none when Qt will not draw on
  // an X server.
  std::optional<bool> x_direct_rendering;
};

// The value for QT_QUICK_BACKEND, or none to leave Qt's choice: software when GL would be
// rendered in software, unless the user chose a backend.
std::optional<std::string> scene_graph_backend_for(const GraphicsFacts& facts);

inline constexpr std::string_view kNoGlIntegration = "none";

// The value for QT_XCB_GL_INTEGRATION while the application object is made, or none to leave
// Qt's choice. With the software scene graph nothing draws with GL, yet the engine makes a
// shared GL context when the application starts, and with it Mesa loads its software
// rasteriser (about 37 MiB in our process) for a context nothing uses: "none" then, unless the
// user chose an integration.
std::optional<std::string> gl_integration_for(const GraphicsFacts& facts);

} // namespace zorlan::shell
