#pragma once

// Where the tests of confined file access step in: a swap of the disk between a check and the
// use of what was checked, the fallback way of opening beneath a grant, a failing data copy, a
// chosen temporary name and a file system without unnamed files. Only the copy of the file
// access built for those tests (ZORLAN_FS_TEST_SEAMS) has them; in the application each seam is
// an empty inline function that the compiler drops.

#include <string>

namespace zorlan::device {

enum class BeneathMethod;

enum class HookPoint {
  after_resolve, // a path was resolved and tested against the grants, nothing opened yet
  before_reopen, // an entry's status was checked through a path-only descriptor
};

namespace seams {

#ifdef ZORLAN_FS_TEST_SEAMS

void run_check_hook(HookPoint point);
// The method a test forced, or false to use the probed one.
bool forced_beneath_method(BeneathMethod& method);
int copy_data_fault();
// The random part of the next temporary name a test chose, or false.
bool temporary_suffix(std::string& suffix);
bool unnamed_files_allowed();

#else

inline void run_check_hook(HookPoint /*point*/) {}
inline bool forced_beneath_method(BeneathMethod& /*method*/) {
  return false;
}
inline int copy_data_fault() {
  return 0;
}
inline bool temporary_suffix(std::string& /*suffix*/) {
  return false;
}
inline bool unnamed_files_allowed() {
  return true;
}

#endif

} // namespace seams

#ifdef ZORLAN_FS_TEST_SEAMS

// Tests: a function run where another program could change the disk between a check and the
// use of what was checked.
using CheckHook = void (*)(void* context);
void set_check_hook_for_tests(HookPoint point, CheckHook hook, void* context);
// Tests: forces the fallback (or not) as if the kernel refused openat2.
void force_beneath_method_for_tests(BeneathMethod method);
// Tests: makes the data copy fail with this errno value (0: no fault).
void set_copy_data_fault_for_tests(int error_number);
// Tests: the random part of the next hidden temporary names, and whether unnamed files may be
// used (false: as on a file system without them).
using SuffixSource = std::string (*)(void* context);
void set_temporary_suffix_source_for_tests(SuffixSource source, void* context);
void allow_unnamed_files_for_tests(bool allowed);

#endif

} // namespace zorlan::device
