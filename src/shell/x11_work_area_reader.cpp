/*
 * Collects the root window's hints and each window's struts and type into one reading. Every query
 * has two halves: one sends a request and returns a cookie, the other later waits for that
 * cookie's reply. The window list and the current desktop must come back before the per-window
 * requests and the per-desktop areas property can be asked for, which fixes the order of the
 * batches. A request that fails counts as an absent property, and the reading goes on without it.
 * Nothing is kept between calls; the caller passes the interned atoms in each time.
 */
#include "shell/x11_work_area_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>

namespace zorlan::shell {
namespace {

// More items than any of these properties holds on a real desktop.
constexpr std::uint32_t kMaxItems = 1U << 16;
// Four edge widths, then a start and an end for each edge. The older _NET_WM_STRUT has the four
// widths alone.
constexpr std::uint32_t kStrutPartialItems = 12;
constexpr std::uint32_t kStrutItems = 4;
// A window may list several types; a dock type beyond this many would go unnoticed.
constexpr std::uint32_t kWindowTypes = 16;

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

// The reply of a request, or null when the server answered with an error (say, for a window
// destroyed since it was listed).
template <class T, class Cookie, class Collect>
Reply<T> reply_of(xcb_connection_t* connection, Cookie cookie, Collect collect) {
  // Passing an error pointer makes xcb hand the error over here instead of queueing it as an
  // event, so it has to be freed here. On success it stays null, which free accepts.
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(collect(connection, cookie, &error));
  std::free(error);
  return reply;
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* connection, std::uint32_t window,
                                       std::uint32_t property, std::uint32_t type,
                                       std::uint32_t items = kMaxItems) {
  // The first 0 leaves the property in place after reading. Offset and length count 32-bit units,
  // so 12 items means 48 bytes; anything longer is cut off at the limit.
  return xcb_get_property(connection, 0, window, property, type, 0, items);
}

// The property's 32-bit items; none when it is absent or of another type or format.
std::vector<std::uint32_t> items_of(xcb_connection_t* connection,
                                    xcb_get_property_cookie_t cookie) {
  auto reply = reply_of<xcb_get_property_reply_t>(connection, cookie, xcb_get_property_reply);
  // An absent property has format 0. One of another type keeps its real format but comes with no
  // data, so it passes this test and ends as an empty list below.
  if (reply == nullptr || reply->format != 32) {
    return {};
  }
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 48 bytes make 12 items.
  const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
  return {items, items + count};
}

bool contains(const std::vector<std::uint32_t>& items, std::uint32_t item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// What one window says about the space it keeps for itself.
struct WindowQuestions {
  xcb_get_property_cookie_t partial;
  xcb_get_property_cookie_t full;
  xcb_get_property_cookie_t types;
};

struct WindowAnswers {
  std::optional<platform::WindowStrut> strut;
  bool dock = false;

  // A dock without a strut keeps no room yet but may set one later, so it has to be listed among
  // the windows to watch.
  bool matters() const { return strut.has_value() || dock; }
};

WindowQuestions ask_window(xcb_connection_t* connection, std::uint32_t window,
                           const X11WorkAreaAtoms& atoms) {
  // Only sends. Each of the three cookies must be handed to answers_of once, which collects its
  // reply.
  return {
      ask_property(connection, window, atoms.strut_partial, XCB_ATOM_CARDINAL, kStrutPartialItems),
      ask_property(connection, window, atoms.strut, XCB_ATOM_CARDINAL, kStrutItems),
      ask_property(connection, window, atoms.window_type, XCB_ATOM_ATOM, kWindowTypes)};
}

WindowAnswers answers_of(xcb_connection_t* connection, const WindowQuestions& questions,
                         const X11WorkAreaAtoms& atoms) {
  // All three replies are fetched unconditionally, even when the first already gives a strut. For
  // a window that is gone they are all empty, so no dock is found.
  const auto partial = items_of(connection, questions.partial);
  const auto full = items_of(connection, questions.full);
  return {platform::window_strut(partial, full),
          contains(items_of(connection, questions.types), atoms.window_type_dock)};
}

} // namespace

X11WorkAreaAtoms intern_work_area_atoms(xcb_connection_t* connection) {
  // The order must match the fields of X11WorkAreaAtoms, because the result is filled by position.
  static constexpr std::array<const char*, 9> kNames = {
      "_NET_CLIENT_LIST",      "_NET_CURRENT_DESKTOP", "_NET_WORKAREA",
      "_NET_SUPPORTED",        "_GTK_WORKAREAS",       "_NET_WM_STRUT",
      "_NET_WM_STRUT_PARTIAL", "_NET_WM_WINDOW_TYPE",  "_NET_WM_WINDOW_TYPE_DOCK"};
  std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
  // All names are sent before the first reply is awaited, so the nine atoms share one wait.
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(kNames[i])),
                                 kNames[i]);
  }
  std::array<std::uint32_t, kNames.size()> atoms{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    auto reply = reply_of<xcb_intern_atom_reply_t>(connection, cookies[i], xcb_intern_atom_reply);
    // The request creates atoms that do not exist yet, so none is left only after a failure.
    // Asking for a property by that atom fails in turn and reads as empty.
    atoms[i] = reply == nullptr ? std::uint32_t{XCB_ATOM_NONE} : reply->atom;
  }
  return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]};
}

X11WorkAreaReading read_x11_work_areas(xcb_connection_t* connection, std::uint32_t root,
                                       const X11WorkAreaAtoms& atoms) {
  // These six requests depend on nothing but the root, so they go out before any wait.
  const auto geometry_cookie = xcb_get_geometry(connection, root);
  const auto tree_cookie = xcb_query_tree(connection, root);
  const auto clients_cookie = ask_property(connection, root, atoms.client_list, XCB_ATOM_WINDOW);
  const auto desktop_cookie =
      ask_property(connection, root, atoms.current_desktop, XCB_ATOM_CARDINAL, 1);
  const auto work_area_cookie =
      ask_property(connection, root, atoms.desktop_work_area, XCB_ATOM_CARDINAL);
  const auto supported_cookie = ask_property(connection, root, atoms.supported, XCB_ATOM_ATOM);

  X11WorkAreaReading reading;
  if (auto geometry =
          reply_of<xcb_get_geometry_reply_t>(connection, geometry_cookie, xcb_get_geometry_reply)) {
    reading.hints.root = {geometry->width, geometry->height};
  }
  std::vector<std::uint32_t> windows = items_of(connection, clients_cookie);
  if (auto tree = reply_of<xcb_query_tree_reply_t>(connection, tree_cookie, xcb_query_tree_reply)) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
  }
  // A client the window manager has not reparented is both listed and a child of the root.
  std::sort(windows.begin(), windows.end());
  // unique drops only neighbouring repeats, so the sort must come first: 7, 3, 7 becomes 3, 7, 7
  // and then 3, 7. The order carries over to strut_windows, which the watcher searches by
  // bisection.
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

  const auto desktop_items = items_of(connection, desktop_cookie);
  // Without the hint the desktop counts as the first, so the name below becomes _GTK_WORKAREAS_D0.
  const std::uint32_t desktop = desktop_items.empty() ? 0 : desktop_items[0];
  const std::string areas_name = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  // Made if it does not exist yet, so that its first appearance is seen too.
  const auto areas_atom_cookie = xcb_intern_atom(
      connection, 0, static_cast<std::uint16_t>(areas_name.size()), areas_name.c_str());

  std::vector<xcb_get_window_attributes_cookie_t> attribute_cookies;
  std::vector<WindowQuestions> questions;
  attribute_cookies.reserve(windows.size());
  questions.reserve(windows.size());
  // The second batch: four requests for each window. Both cookie lists follow the order of
  // windows, so one index finds a window and its answers in the loop that collects them.
  for (const std::uint32_t window : windows) {
    attribute_cookies.push_back(xcb_get_window_attributes(connection, window));
    questions.push_back(ask_window(connection, window, atoms));
  }

  if (auto areas_atom =
          reply_of<xcb_intern_atom_reply_t>(connection, areas_atom_cookie, xcb_intern_atom_reply)) {
    // If this fails the atom stays 0, and the areas request below yields no items.
    reading.monitor_areas_atom = areas_atom->atom;
  }
  const auto areas_cookie =
      ask_property(connection, root, reading.monitor_areas_atom, XCB_ATOM_CARDINAL);

  for (std::size_t i = 0; i < windows.size(); ++i) {
    // Null when the window was destroyed after it was listed. Both this reply and the answers are
    // collected before the loop may skip the window, so none stays queued.
    auto attributes = reply_of<xcb_get_window_attributes_reply_t>(connection, attribute_cookies[i],
                                                                  xcb_get_window_attributes_reply);
    const WindowAnswers answers = answers_of(connection, questions[i], atoms);
    if (!answers.matters()) {
      continue;
    }
    // Recorded before the visibility test, so that a hidden panel is still watched and showing it
    // triggers a new reading.
    reading.strut_windows.push_back(windows[i]);
    // A panel that is hidden, or on another desktop, keeps no room.
    if (answers.strut && attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
      // Viewable also requires every ancestor to be mapped, so a panel inside an unmapped frame
      // adds nothing.
      reading.hints.struts.push_back(*answers.strut);
    }
  }

  // Hints count only while the window manager announces them: one that replaced another does
  // not publish what the other left on the root window.
  const auto supported = items_of(connection, supported_cookie);
  // Fetched whether or not the hint is announced, so that the reply does not stay queued.
  const auto areas_items = items_of(connection, areas_cookie);
  // The manager announces the bare _GTK_WORKAREAS, while the rectangles come from the property
  // with the desktop's number.
  if (contains(supported, atoms.monitor_work_areas)) {
    reading.hints.monitor_areas = platform::monitor_work_area_list(areas_items);
  }
  const auto work_area_items = items_of(connection, work_area_cookie);
  if (contains(supported, atoms.desktop_work_area)) {
    // _NET_WORKAREA lists x, y, width and height for one desktop after another, so desktop 2
    // starts at item 8; hence the desktop number goes along.
    reading.hints.desktop_area = platform::desktop_work_area(work_area_items, desktop);
  }
  return reading;
}

// Visibility plays no part here. The watcher uses this on newly mapped windows to decide whether a
// full reading is due; an empty list gives false.
bool any_strut_window(xcb_connection_t* connection, std::span<const std::uint32_t> windows,
                      const X11WorkAreaAtoms& atoms) {
  std::vector<WindowQuestions> questions;
  questions.reserve(windows.size());
  for (const std::uint32_t window : windows) {
    questions.push_back(ask_window(connection, window, atoms));
  }
  bool found = false;
  // Every reply is collected, even after a match, or it would stay queued in the connection.
  for (const WindowQuestions& asked : questions) {
    // The call stands left of the || so that a match found earlier cannot skip it.
    found = answers_of(connection, asked, atoms).matters() || found;
  }
  return found;
}

} // namespace zorlan::shell
