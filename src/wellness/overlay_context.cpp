/*
 * Reaches the state through app, so the context needs no state reference of its own.
 */
#include "wellness/overlay_context.h"

#include "app/app.h"

namespace zorlan::wellness {

app::AppState& OverlayContext::state() const {
  return app.state();
}

} // namespace zorlan::wellness
