#pragma once

// Reading a window's properties over Xlib.

#include <vector>

struct _XDisplay;

namespace zorlan::shell {

// The 32-bit items (Xlib hands each over as a long) of `window`'s `property`, at most `most` of
// them; none when the property is missing or of another type or format. Window, atom and type
// are Xlib's XIDs.
std::vector<unsigned long> x11_property_items32(_XDisplay* display, unsigned long window,
                                                unsigned long property, unsigned long type,
                                                long most);

} // namespace zorlan::shell
