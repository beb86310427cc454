// Built only into the copy of the confined file access that the device tests link.
#include "device/fs_test_seams.h"

#include "device/beneath.h"

#include <array>
#include <atomic>

namespace zorlan::device {
namespace {

// A test's function and the argument it is called with.
struct Hook {
  std::atomic<CheckHook> run{nullptr};
  std::atomic<void*> context{nullptr};
};
// Indexed by the value of HookPoint, so a new hook point needs a larger array.
std::array<Hook, 2> hooks;
// Any negative value means that no method is forced, so the values of BeneathMethod must not be
// negative.
std::atomic<int> forced_method{-1};
std::atomic<int> data_fault{0};
std::atomic<SuffixSource> suffix_source{nullptr};
std::atomic<void*> suffix_context{nullptr};
std::atomic<bool> unnamed_allowed{true};

} // namespace

namespace seams {

void run_check_hook(HookPoint point) {
  Hook& slot = hooks[static_cast<std::size_t>(point)];
  // Loaded once, so the pointer that is tested is also the one called, even if a test clears the
  // hook in between.
  if (const CheckHook hook = slot.run.load(); hook != nullptr) {
    hook(slot.context.load());
  }
}

bool forced_beneath_method(BeneathMethod& method) {
  const int forced = forced_method.load();
  if (forced < 0) {
    return false;
  }
  method = static_cast<BeneathMethod>(forced);
  return true;
}

int copy_data_fault() {
  return data_fault.load();
}

bool temporary_suffix(std::string& suffix) {
  const SuffixSource source = suffix_source.load();
  // Without a source the caller's suffix is left untouched.
  if (source == nullptr) {
    return false;
  }
  suffix = source(suffix_context.load());
  return true;
}

bool unnamed_files_allowed() {
  return unnamed_allowed.load();
}

} // namespace seams

void set_check_hook_for_tests(HookPoint point, CheckHook hook, void* context) {
  Hook& slot = hooks[static_cast<std::size_t>(point)];
  // The context goes in before the function: when a first hook is installed, a thread that sees
  // the function also finds its context.
  slot.context.store(context);
  slot.run.store(hook);
}

void force_beneath_method_for_tests(BeneathMethod method) {
  forced_method = static_cast<int>(method);
}

void set_copy_data_fault_for_tests(int error_number) {
  data_fault = error_number;
}

void set_temporary_suffix_source_for_tests(SuffixSource source, void* context) {
  // Context first here as well, because temporary_suffix tests the source before it loads the
  // context.
  suffix_context.store(context);
  suffix_source.store(source);
}

void allow_unnamed_files_for_tests(bool allowed) {
  unnamed_allowed = allowed;
}

} // namespace zorlan::device
