/*
 * Checks two decisions made from a set of graphics facts: which scene graph backend to ask for,
 * and which GL integration. Each test walks a table whose rows change a few facts of a known
 * machine and name the expected value, where nullopt means that nothing is chosen. The second
 * decision builds on the first, as its rows with a user's backend show.
 */
#include "shell/scene_graph_backend.h"

#include <gtest/gtest.h>

namespace zorlan::shell {
namespace {

// The baseline on which neither decision chooses anything. The user's settings and the LIBGL
// variable keep their defaults, so a row that expects software owes it to the fact it changes.
GraphicsFacts gpu_machine() {
  GraphicsFacts facts;
  facts.has_render_node = true;
  facts.x_direct_rendering = true;
  return facts;
}

TEST(SceneGraphBackend, SoftwareOnlyWhenGlWouldRunOnTheCpu) {
  struct Case {
    const char* name;
    GraphicsFacts facts;
    std::optional<std::string> expected;
  };
  // Changes a fresh copy each time, so no row sees another's facts.
  auto with = [](auto change) {
    GraphicsFacts facts = gpu_machine();
    change(facts);
    return facts;
  };
  const std::optional<std::string> software = std::string(kSoftwareSceneGraph);
  // Direct rendering has three states: true, false, and unset when not on X. Unset alone does not
  // lead to software, while false does. LIBGL_ALWAYS_SOFTWARE counts by its value, not its
  // presence: "1", "True" and "y" switch it on, but "0", an empty string and "yess" do not.
  const Case cases[] = {
      {"a GPU driver and direct rendering", gpu_machine(), std::nullopt},
      {"not on X, with a GPU driver", with([](GraphicsFacts& f) { f.x_direct_rendering.reset(); }),
       std::nullopt},
      {"no render node", with([](GraphicsFacts& f) { f.has_render_node = false; }), software},
      {"no render node, not on X", GraphicsFacts{}, software},
      {"an X server without DRI (a virtual frame buffer)",
       with([](GraphicsFacts& f) { f.x_direct_rendering = false; }), software},
      {"LIBGL_ALWAYS_SOFTWARE=1", with([](GraphicsFacts& f) { f.libgl_always_software = "1"; }),
       software},
      {"LIBGL_ALWAYS_SOFTWARE=True",
       with([](GraphicsFacts& f) { f.libgl_always_software = "True"; }), software},
      {"LIBGL_ALWAYS_SOFTWARE=y", with([](GraphicsFacts& f) { f.libgl_always_software = "y"; }),
       software},
      {"LIBGL_ALWAYS_SOFTWARE=0", with([](GraphicsFacts& f) { f.libgl_always_software = "0"; }),
       std::nullopt},
      {"LIBGL_ALWAYS_SOFTWARE empty", with([](GraphicsFacts& f) { f.libgl_always_software = ""; }),
       std::nullopt},
      {"LIBGL_ALWAYS_SOFTWARE=yess",
       with([](GraphicsFacts& f) { f.libgl_always_software = "yess"; }), std::nullopt},
      // The user's own choice wins either way.
      {"the user chose the GL scene graph without a GPU", with([](GraphicsFacts& f) {
         f.user_backend = "rhi";
         // A missing render node alone would give software, so nullopt here can only come from the
         // user's choice.
         f.has_render_node = false;
       }),
       std::nullopt},
      {"the user chose software with a GPU",
       with([](GraphicsFacts& f) { f.user_backend = "software"; }), std::nullopt},
      {"an empty user choice counts as none", with([](GraphicsFacts& f) {
         f.user_backend = "";
         // Needed to tell the outcomes apart: if the empty string counted as a choice, the result
         // would be nullopt in spite of the missing direct rendering.
         f.x_direct_rendering = false;
       }),
       software},
  };
  for (const Case& c : cases) {
    // Goes on after a mismatch, so one run reports each failing row by its name.
    EXPECT_EQ(scene_graph_backend_for(c.facts), c.expected) << c.name;
  }
}

TEST(SceneGraphBackend, NoGlIntegrationOnlyWithOurSoftwareSceneGraph) {
  struct Case {
    const char* name;
    GraphicsFacts facts;
    std::optional<std::string> expected;
  };
  // Starts from a machine that does get the software scene graph, so a row that changes one user
  // setting and expects nullopt shows that setting at work.
  GraphicsFacts virtual_frame_buffer = gpu_machine();
  virtual_frame_buffer.x_direct_rendering = false;
  auto with = [&](auto change) {
    GraphicsFacts facts = virtual_frame_buffer;
    change(facts);
    return facts;
  };
  const std::optional<std::string> none = std::string(kNoGlIntegration);
  const Case cases[] = {
      {"GL on the CPU", virtual_frame_buffer, none},
      {"a GPU driver and direct rendering", gpu_machine(), std::nullopt},
      {"the user's integration wins",
       with([](GraphicsFacts& f) { f.user_gl_integration = "xcb_egl"; }), std::nullopt},
      {"an empty user integration counts as none",
       with([](GraphicsFacts& f) { f.user_gl_integration = ""; }), none},
      // Whoever chose a scene graph themselves may want GL beside it.
      {"the user chose the software scene graph",
       with([](GraphicsFacts& f) { f.user_backend = "software"; }), std::nullopt},
      {"the user chose the GL scene graph", with([](GraphicsFacts& f) { f.user_backend = "rhi"; }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gl_integration_for(c.facts), c.expected) << c.name;
  }
}

} // namespace
} // namespace zorlan::shell
