/*
 * Reads a property in one request from its start and copies the items out, so callers never own
 * Xlib memory.
 */
#include "shell/x11_properties.h"

#include <X11/Xlib.h>

namespace zorlan::shell {

std::vector<unsigned long> x11_property_items32(Display* display, Window window, Atom property,
                                                Atom type, long most) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    // A mismatched type can still come with a buffer, so the free below sits outside this test.
    if (actual == type && format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
  }
  return out;
}

} // namespace zorlan::shell
