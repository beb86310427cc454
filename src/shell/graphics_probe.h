#pragma once

// Reads what the machine offers for GL, before the application object exists.

#include "shell/scene_graph_backend.h"

namespace zorlan::shell {

GraphicsFacts read_graphics_facts();

} // namespace zorlan::shell
