/*
 * Locks a chosen set of AppState's guarded parts in one fixed order and hands the guards over as
 * one object.
 */
#include "windows/state_locks.h"

namespace zorlan::windows {
namespace {

template <class T, class Guard>
bool take_one(core::Guarded<T>& lock, std::optional<Guard>& slot, bool wanted) {
  // A lock not asked for counts as success and leaves its slot empty, so the chain in take goes
  // on.
  if (!wanted) {
    return true;
  }
  auto guard = lock.lock();
  if (!guard) {
    return false;
  }
  slot.emplace(std::move(*guard));
  return true;
}

} // namespace

core::Result<StateLocks> StateLocks::take(app::AppState& state, unsigned locks) {
  StateLocks taken;
  // The order of these operands is the lock order; || stops at the first failure, and destroying
  // taken frees the guards gathered before it.
  if (!take_one(state.state_writer, taken.writer_, (locks & kWriter) != 0) ||
      !take_one(state.pet_window_operation, taken.operation_, (locks & kOperation) != 0) ||
      !take_one(state.display_recovery, taken.recovery_, (locks & kRecovery) != 0) ||
      !take_one(state.settings, taken.settings_, (locks & kSettings) != 0)) {
    return core::err(core::kPoisonedLock);
  }
  return taken;
}

} // namespace zorlan::windows
