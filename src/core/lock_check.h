#pragma once

// Which thread holds which lock, for the check that no lock is held across a hop to the main
// thread, and none that the main thread may take across state-file I/O. Every Guarded and
// FifoMutex reports here; nothing is recorded until a handler is installed (the tests install
// one for the whole process), so the application pays one relaxed load per lock.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace zorlan::core::lock_check {

enum class Hazard : std::uint8_t {
  MainThreadHop, // MainThread::call from another thread while holding a lock
  FileIo,        // state-file I/O while holding a lock the main thread may take
  MainThreadIo,  // state-file I/O on the main thread itself (core/gui_thread.h)
  MainThreadWait // the main thread took a lock that is kept across I/O elsewhere
};

struct Violation {
  Hazard hazard;
  std::string what;              // the hop's or the I/O's own description
  std::vector<std::string> held; // the locks in question, by type
};

using Handler = std::function<void(const Violation&)>;

// Starts recording and reports each violation to `handler`; an empty handler stops.
void install(Handler handler);
bool active();

// Reported by the lock types. `kept_across_io`: a lock that may be held across file I/O by
// design (an asset folder's, the device grants'), which the main thread must then never take.
void acquired(const void* lock, const std::type_info& type, bool kept_across_io);
void released(const void* lock);

// Reported where the hazards happen.
void hop_to_main_thread(std::string_view what);
void file_io(std::string_view what);

// Describes a violation in one line, for test failures and logs.
std::string describe(const Violation& violation);

} // namespace zorlan::core::lock_check
