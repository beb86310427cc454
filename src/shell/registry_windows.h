#pragma once

namespace zorlan::shell {

class QtWindowSystem;
class WindowRegistry;

// Makes every window the registry adds from now on known to the window system.
void attach_registry_windows(WindowRegistry& registry, QtWindowSystem& system);

} // namespace zorlan::shell
