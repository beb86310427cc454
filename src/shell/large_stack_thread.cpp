/*
 * Runs a callable on a new pthread with a chosen stack size and blocks until that thread ends. The
 * job record sits on the caller's stack and carries the outcome back: the new thread fills it in,
 * and the caller reads it only after the join.
 */
#include "shell/large_stack_thread.h"

#include "core/files.h"

#include <exception>
#include <pthread.h>
#include <string>

namespace zorlan::shell {
namespace {

struct Job {
  const std::function<void()>* work;
  std::string failure;
  bool finished = false;
};

void* run_job(void* argument) {
  auto* job = static_cast<Job*>(argument);
  try {
    (*job->work)();
    job->finished = true;
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

} // namespace

core::Status run_on_large_stack_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  Job job{&work, {}, false};
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) {
    return core::err(core::os_error_text(failed));
  }
  int failed = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (failed == 0) {
    failed = pthread_create(&thread, &attributes, run_job, &job);
  }
  pthread_attr_destroy(&attributes);
  // A refused stack size, such as one below the system's minimum, skips creation and lands here
  // too, so no thread is left to join.
  if (failed != 0) {
    return core::err(core::os_error_text(failed));
  }
  pthread_join(thread, nullptr);
  if (!job.finished) {
    return core::err(job.failure);
  }
  return {};
}

} // namespace zorlan::shell
