/*
 * Keeps a table from lock address to holding thread, and looks up the current thread's entries
 * when it hops to the main thread or does file I/O. The table and the handler share one mutex, and
 * an atomic flag lets calls return early while no handler is installed. Violations go to the
 * handler and change nothing in the caller's course.
 */
#include "core/lock_check.h"

#include "core/gui_thread.h"

#include <atomic>
#include <cxxabi.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace zorlan::core::lock_check {
namespace {

struct Holder {
  std::thread::id thread;
  // A plain pointer is enough, because type_info objects live until the program ends.
  const std::type_info* type;
  bool kept_across_io;
};

struct Registry {
  std::mutex mutex;
  Handler handler;
  std::unordered_map<const void*, Holder> holders;
};

std::atomic<bool> g_active{false};

Registry& registry() {
  static Registry* instance = new Registry; // never destroyed: locks may report during exit
  return *instance;
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence std::free; if it fails, the mangled name
  // is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The locks this thread holds; with `io_only`, only those the main thread may also take.
std::vector<std::string> held_here(bool io_only) {
  std::vector<std::string> held;
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  const auto self = std::this_thread::get_id();
  for (const auto& [lock, holder] : r.holders) {
    // With io_only, a thread holding one ordinary lock and one kept across I/O reports only the
    // ordinary one.
    if (holder.thread == self && !(io_only && holder.kept_across_io)) {
      held.push_back(type_name(*holder.type));
    }
  }
  return held;
}

void report(Violation violation) {
  // The handler is copied and called after the mutex is released: a handler that takes a reporting
  // lock would otherwise come back here and block on the same mutex.
  Handler handler;
  {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    handler = r.handler;
  }
  if (handler) {
    handler(violation);
  }
}

} // namespace

void install(Handler handler) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  // Entries from an earlier handler are dropped. Locks taken while recording was off stay unknown,
  // and releasing them later erases nothing.
  r.holders.clear();
  g_active.store(static_cast<bool>(handler));
  r.handler = std::move(handler);
}

bool active() {
  return g_active.load(std::memory_order_relaxed);
}

void acquired(const void* lock, const std::type_info& type, bool kept_across_io) {
  if (!active()) {
    return;
  }
  if (kept_across_io && on_gui_thread()) {
    report({Hazard::MainThreadWait, "the main thread took a lock kept across file I/O",
            {type_name(type)}});
  }
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  // Assignment replaces any entry already stored for this address.
  r.holders[lock] = Holder{std::this_thread::get_id(), &type, kept_across_io};
}

void released(const void* lock) {
  if (!active()) {
    return;
  }
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  r.holders.erase(lock);
}

void hop_to_main_thread(std::string_view what) {
  if (!active()) {
    return;
  }
  // All held locks count here, including those allowed across file I/O.
  if (auto held = held_here(false); !held.empty()) {
    report({Hazard::MainThreadHop, std::string(what), std::move(held)});
  }
}

void file_io(std::string_view what) {
  if (!active()) {
    return;
  }
  // The two checks are independent, so one call on the main thread can report both the I/O itself
  // and the locks held during it.
  if (on_gui_thread()) {
    report({Hazard::MainThreadIo, std::string(what), {}});
  }
  if (auto held = held_here(true); !held.empty()) {
    report({Hazard::FileIo, std::string(what), std::move(held)});
  }
}

std::string describe(const Violation& violation) {
  std::string_view hazard;
  switch (violation.hazard) {
  case Hazard::MainThreadHop:
    hazard = "lock held across a hop to the main thread";
    break;
  case Hazard::FileIo:
    hazard = "lock the main thread may take held across file I/O";
    break;
  case Hazard::MainThreadIo:
    hazard = "file I/O on the main thread";
    break;
  case Hazard::MainThreadWait:
    hazard = "main thread waits on a lock kept across file I/O";
    break;
  }
  return fmt::format("{} ({}): {}", hazard, violation.what, fmt::join(violation.held, ", "));
}

} // namespace zorlan::core::lock_check
