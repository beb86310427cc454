/*
 * Marks the calling thread in a thread-local flag, false until set.
 */
#include "core/gui_thread.h"

namespace zorlan::core {
namespace {
thread_local bool t_gui_thread = false;
} // namespace

void mark_gui_thread() {
  t_gui_thread = true;
}

bool on_gui_thread() {
  return t_gui_thread;
}

} // namespace zorlan::core
