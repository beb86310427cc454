#include "windows/main_window_hooks.h"

namespace zorlan::windows {

MainWindowHooks& unbuilt_main_window_hooks() {
  static UnbuiltMainWindowHooks hooks;
  return hooks;
}

} // namespace zorlan::windows
