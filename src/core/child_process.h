#pragma once

// Starts a program as a child that cannot outlive us: the kernel kills it (SIGKILL) when the
// thread that started it ends, and so when the application ends in any way, a SIGKILL of its
// own included. Every program the application runs and waits for is started here; only the
// application's restart of itself (the shell's) is meant to outlive it.
//
// The death signal follows the starting *thread*, not the process: call this only from a
// thread that waits for the child to its end (as the program runner does), never from one that
// may end while the child still runs.

#include <sys/types.h>

namespace zorlan::core {

// Where the child's standard streams go, and the folder it starts in. A descriptor of -1 is the
// null device (standard error is always given).
struct ChildStreams {
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  const char* working_folder = nullptr; // null: ours
};

// Starts `program` with `argv` (null-terminated, argv[0] included) and our environment, with the
// standard streams of `streams`; every other file descriptor is closed at the exec. The child
// leads a process group of its own (its pid), so a kill of the group also ends what it starts;
// its signal mask is empty and SIGPIPE is back to its default. Returns 0 with the child's pid in
// `pid`, or the errno value of the failed start, the working folder's and the exec's included
// (then the child has already been reaped).
int start_child(const char* program, char* const argv[], const ChildStreams& streams, pid_t& pid);

// Standard input and output the null device, standard error `stderr_fd`.
int start_child(const char* program, char* const argv[], int stderr_fd, pid_t& pid);

} // namespace zorlan::core
