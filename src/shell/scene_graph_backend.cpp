/*
 * Turns graphics facts into two Qt settings, where the GL integration follows from the scene graph
 * choice.
 */
#include "shell/scene_graph_backend.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zorlan::shell {
namespace {

// Mesa reads the variable as a boolean: these spellings are true, any other is false.
bool mesa_true(std::string_view value) {
  constexpr std::array<std::string_view, 4> kTrue = {"1", "true", "yes", "y"};
  return std::any_of(kTrue.begin(), kTrue.end(), [value](std::string_view spelling) {
    // The lengths must match too: "TRUE" equals "true", but "ye" does not equal "yes".
    return std::equal(
        value.begin(), value.end(), spelling.begin(), spelling.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  });
}

} // namespace

std::optional<std::string> scene_graph_backend_for(const GraphicsFacts& facts) {
  // A variable set to an empty string counts as no choice.
  if (facts.user_backend && !facts.user_backend->empty()) {
    return std::nullopt;
  }
  // An unset x_direct_rendering does not equal false, so only a definite no counts.
  const bool software_gl =
      (facts.libgl_always_software && mesa_true(*facts.libgl_always_software)) ||
      !facts.has_render_node || facts.x_direct_rendering == false;
  if (!software_gl) {
    return std::nullopt;
  }
  return std::string(kSoftwareSceneGraph);
}

std::optional<std::string> gl_integration_for(const GraphicsFacts& facts) {
  // A backend chosen by the user also ends here, even "software", because scene_graph_backend_for
  // then returns none.
  if ((facts.user_gl_integration && !facts.user_gl_integration->empty()) ||
      !scene_graph_backend_for(facts)) {
    return std::nullopt;
  }
  return std::string(kNoGlIntegration);
}

} // namespace zorlan::shell
