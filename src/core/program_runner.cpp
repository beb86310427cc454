/*
 * Starts a child with pipes for the streams the command asks for, then polls it until it exits, is
 * cancelled or passes its time limit. Reader threads drain its output into StreamCapture objects
 * and a writer thread feeds its input, while the calling thread watches the process. After the
 * child ends, the readers get time to reach end of file; then one write to the shared event
 * descriptor wakes every thread still polling, and all are joined. The captures are read after
 * that join, and each exit path leaves through finish, which fills in the failure, message and
 * elapsed time.
 */
#include "core/program_runner.h"

#include "core/cancellation.h"
#include "core/child_process.h"
#include "core/files.h"
#include "core/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zorlan::core {
namespace {

using Steady = std::chrono::steady_clock;

// Sole owner of one descriptor, with -1 for none. It can be moved but not copied, since two owners
// would close the same number twice, and the second close could hit a descriptor opened in
// between.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  // Gives up ownership without closing, for handing the descriptor to someone else who will close
  // it.
  void release() { fd_ = -1; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

// What a reader thread hands back.
struct StreamCapture {
  std::string bytes;
  // Set before the reader starts; bytes never grows past it.
  std::size_t keep = SIZE_MAX;
  bool cut = false;
  std::optional<std::string> read_error;
  bool panicked = false;
  // Stored last by the reader so the runner can poll it without a lock. The plain fields are read
  // after the thread is joined.
  std::atomic<bool> done{false};
};

// Reads `fd` to its end, or until `stop` becomes readable.
void drain(int fd, int stop, StreamCapture& capture) {
  try {
    char buffer[16384];
    pollfd watched[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        capture.read_error = os_error_text(errno);
        break;
      }
      // The stop is looked at before the data, so once it is signalled whatever is left in the
      // pipe stays unread. Without it, a background process holding the write end could keep this
      // thread here forever.
      if (watched[1].revents != 0) {
        break;
      }
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        // With keep at 10, 8 bytes stored and 5 just read, room is 2, so 2 bytes are appended and
        // cut becomes true. Later chunks find room 0 and are dropped, but reading goes on so the
        // program does not block on a full pipe.
        const std::size_t room = capture.keep - std::min(capture.keep, capture.bytes.size());
        const std::size_t taken = std::min(room, static_cast<std::size_t>(n));
        capture.bytes.append(buffer, taken);
        capture.cut = capture.cut || taken < static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR && errno != EAGAIN) {
        capture.read_error = os_error_text(errno);
        break;
      }
    }
  } catch (...) {
    // An exception leaving a thread function would end the whole process, for example when
    // appending runs out of memory. Swallowing it also lets done be set below, so the runner does
    // not wait for this reader in vain.
    capture.panicked = true;
  }
  capture.done.store(true, std::memory_order_release);
}

// Writes `bytes` to `fd` (non-blocking) until done, refused, or `stop` becomes readable, then
// closes it. A program that closed its input, or never reads it, is not an error.
void feed(int fd, int stop, const std::string& bytes) {
  // A closed reader gives EPIPE here rather than a SIGPIPE that would end the application.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::size_t written = 0;
  pollfd watched[2] = {{fd, POLLOUT, 0}, {stop, POLLIN, 0}};
  while (written < bytes.size()) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (watched[1].revents != 0) {
      break;
    }
    // The descriptor is non-blocking, so a write may take only part: if 65536 of 100000 bytes go
    // in, the next round starts at offset 65536 with 34464 left. EAGAIN just leads back to poll.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    }
  }
  ::close(fd);
  // With a zero timeout sigtimedwait does not wait: it takes a SIGPIPE left pending by a failed
  // write, and fails once there is none, which ends the loop.
  const timespec now{0, 0};
  while (::sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
  }
}

// Waits for the child, retrying interruptions; the raw wait status, or an errno value.
struct Reaped {
  std::optional<int> wait_status;
  int error = 0;
};

// Blocks until the child is gone, so the callers send SIGKILL first. On an error other than an
// interruption wait_status stays empty and error holds the errno value.
Reaped reap(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t rc = ::waitpid(pid, &status, 0);
    if (rc == pid) {
      return {status, 0};
    }
    if (rc < 0 && errno != EINTR) {
      return {std::nullopt, errno};
    }
  }
}

std::optional<ExitStatus> status_of(const Reaped& reaped) {
  if (!reaped.wait_status) {
    return std::nullopt;
  }
  return ExitStatus::from_wait_status(*reaped.wait_status);
}

std::string with_tail(std::string message, const std::string& stderr_bytes) {
  std::string tail = last_lines(stderr_bytes, kQuotedStderrLines);
  if (!tail.empty()) {
    message.append(": ").append(tail);
  }
  return message;
}

} // namespace

// The exit code or signal number is meaningful only after the matching test. On Linux a raw status
// of 256 is exit code 1, and a raw status of 9 is signal 9.
ExitStatus ExitStatus::from_wait_status(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return {Kind::exited, WEXITSTATUS(wait_status)};
  }
  if (WIFSIGNALED(wait_status)) {
    return {Kind::signaled, WTERMSIG(wait_status)};
  }
  return {Kind::other, 0};
}

std::string ExitStatus::describe() const {
  switch (kind) {
  case Kind::exited:
    return fmt::format("exit code {}", number);
  case Kind::signaled:
    return fmt::format("killed by signal {}", number);
  case Kind::other:
    break;
  }
  return "abnormal termination";
}

std::string last_lines(std::string_view bytes, std::size_t count) {
  const std::string text = utf8_lossy(bytes);
  // These are views into text, which therefore has to stay alive and unchanged until the result is
  // joined.
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  // For "a\r\nb\nc\n" and a count of 2, the lines are a, b and c, first is 1 and the result is
  // "b\nc". With fewer lines than count, first is 0 and all are kept.
  const std::size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i != first) {
      out.push_back('\n');
    }
    out.append(lines[i]);
  }
  return out;
}

namespace {

// One pipe, both ends close-on-exec, so a run started at the same time on another thread never
// inherits an end and keeps it open.
struct Pipe {
  Fd read;
  Fd write;
  bool open() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      return false;
    }
    read = Fd(ends[0]);
    write = Fd(ends[1]);
    return true;
  }
};

// The threads of one run: the readers and the input writer, stopped together through one event
// descriptor that every one of them polls.
class StreamThreads {
public:
  // The event descriptor is borrowed: it has to stay open until the threads are joined.
  explicit StreamThreads(int stop) : stop_(stop) {}
  ~StreamThreads() { stop_and_join(); }
  StreamThreads(const StreamThreads&) = delete;
  StreamThreads& operator=(const StreamThreads&) = delete;

  // The thread keeps a reference to the capture, which must outlive the join.
  void read(int fd, StreamCapture& capture) {
    threads_.emplace_back([fd, stop = stop_, &capture] { drain(fd, stop, capture); });
    captures_.push_back(&capture);
  }
  // Takes ownership of `fd`.
  void write(int fd, const std::string& bytes) {
    try {
      threads_.emplace_back([fd, stop = stop_, &bytes] { feed(fd, stop, bytes); });
    } catch (...) {
      ::close(fd);
      // The caller has already given the descriptor up and no thread exists to close it, so it is
      // closed here before the error goes on.
      throw;
    }
  }
  // Waits for the readers to reach the end of their pipes, at most `limit` when given.
  void wait_for_readers(std::optional<std::chrono::milliseconds> limit) {
    // Without a limit the deadline is the largest time point, so only the readers' done flags end
    // the wait.
    const Steady::time_point until =
        limit ? Steady::now() + *limit : Steady::time_point::max();
    while (Steady::now() < until &&
           !std::all_of(captures_.begin(), captures_.end(), [](const StreamCapture* capture) {
             return capture->done.load(std::memory_order_acquire);
           })) {
      std::this_thread::sleep_for(kProgramPollInterval);
    }
  }
  // Readers not done yet keep what they read; the writer gives up.
  void stop_and_join() {
    // An event descriptor takes an eight-byte value. No thread reads it back, so it stays readable
    // and wakes all of them, including one that polls later.
    const std::uint64_t one = 1;
    if (!threads_.empty()) {
      [[maybe_unused]] const ssize_t n = ::write(stop_, &one, sizeof one);
    }
    for (std::thread& thread : threads_) {
      thread.join();
    }
    // Makes a second call harmless, as when the destructor runs after an explicit stop.
    threads_.clear();
  }

private:
  int stop_;
  std::vector<std::thread> threads_;
  std::vector<const StreamCapture*> captures_;
};

} // namespace

ProgramResult run_command_with_timeout(const ProgramCommand& command) {
  ProgramResult result;
  const Steady::time_point started = Steady::now();
  const auto finish = [&](ProgramFailure failure, std::string message) {
    result.failure = failure;
    result.message = std::move(message);
    result.elapsed = Steady::now() - started;
    // The result is captured by reference, so it needs an explicit move. Nothing may use it after
    // finish has been called.
    return std::move(result);
  };

  Pipe error_pipe;
  Pipe output_pipe;
  Pipe input_pipe;
  if (!error_pipe.open()) {
    return finish(ProgramFailure::capture_failed, "failed to capture stderr");
  }
  if ((command.capture_stdout && !output_pipe.open()) ||
      (command.standard_input && !input_pipe.open())) {
    return finish(ProgramFailure::capture_failed, "failed to capture the output: " +
                                                      os_error_text(errno));
  }
  Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stop.get() < 0) {
    return finish(ProgramFailure::capture_failed,
                  "failed to capture stderr: " + os_error_text(errno));
  }

  std::vector<std::string> texts;
  texts.reserve(command.arguments.size() + 1);
  texts.push_back(command.program.native());
  texts.insert(texts.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  // argv points into these strings, so texts must not change until the child has been started. The
  // first entry is the program path itself, and a null pointer ends the list.
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  ChildStreams streams;
  streams.stdin_fd = input_pipe.read.get();
  streams.stdout_fd = output_pipe.write.get();
  streams.stderr_fd = error_pipe.write.get();
  const std::string folder =
      command.working_folder ? command.working_folder->native() : std::string();
  streams.working_folder = command.working_folder ? folder.c_str() : nullptr;
  pid_t pid = -1;
  if (const int rc = start_child(texts.front().c_str(), argv.data(), streams, pid); rc != 0) {
    result.error_number = rc;
    return finish(ProgramFailure::spawn_failed, "failed to start: " + os_error_text(rc));
  }
  // Only the child holds these ends now: the readers see end of file when its copies close.
  error_pipe.write.reset();
  output_pipe.write.reset();
  input_pipe.read.reset();

  StreamCapture error_capture;
  error_capture.keep = command.stderr_keep;
  StreamCapture output_capture;
  output_capture.keep = command.stdout_keep;
  // Declared after the captures and the event descriptor, so it is destroyed before them: an early
  // return joins the threads while what they use still exists.
  StreamThreads threads(stop.get());
  try {
    threads.read(error_pipe.read.get(), error_capture);
    if (command.capture_stdout) {
      threads.read(output_pipe.read.get(), output_capture);
    }
    if (command.standard_input) {
      // Non-blocking, so a program that never reads cannot hold the writer past the stop.
      ::fcntl(input_pipe.write.get(), F_SETFL, O_NONBLOCK);
      const int fd = input_pipe.write.get();
      // From here the writer closes this end, even if its thread cannot start; keeping it in
      // input_pipe would close it twice.
      input_pipe.write.release();
      threads.write(fd, *command.standard_input);
    }
  } catch (const std::system_error& error) {
    ::kill(-pid, SIGKILL);
    // The child is killed and reaped before returning so that it is not left running or as a
    // zombie. The threads already started are joined by the destructor of threads.
    result.exit_status = status_of(reap(pid));
    return finish(ProgramFailure::capture_failed,
                  fmt::format("failed to capture stderr: {}", error.what()));
  }
  // After the child's end: the readers get their bound, then stop; a reader that failed or
  // panicked counts as empty.
  const auto collect = [&] {
    threads.wait_for_readers(command.drain_limit);
    threads.stop_and_join();
    for (StreamCapture* capture : {&error_capture, &output_capture}) {
      if (capture->panicked || capture->read_error) {
        capture->bytes.clear();
      }
    }
    result.stderr_bytes = std::move(error_capture.bytes);
    result.stderr_cut = error_capture.cut;
    result.stdout_bytes = std::move(output_capture.bytes);
    result.stdout_cut = output_capture.cut;
  };

  // The time limit counts from here, after the start and the thread setup, while elapsed counts
  // from the top of the function.
  const Steady::time_point limit_started = Steady::now();
  for (;;) {
    int wait_status = 0;
    // WNOHANG makes this answer 0 while the child runs. The exit is checked before cancellation
    // and the time limit, so a child found to have ended is reported by its own status.
    const pid_t rc = ::waitpid(pid, &wait_status, WNOHANG);
    if (rc == pid) {
      result.exit_status = ExitStatus::from_wait_status(wait_status);
      threads.wait_for_readers(command.drain_limit);
      threads.stop_and_join();
      // Unlike collect, which drops the bytes of a failed reader and keeps the original failure,
      // this path reports a reader's failure even when the exit code is 0.
      if (error_capture.panicked || output_capture.panicked) {
        return finish(ProgramFailure::stderr_failed, "stderr reader panicked");
      }
      for (const StreamCapture* capture : {&error_capture, &output_capture}) {
        if (capture->read_error) {
          return finish(ProgramFailure::stderr_failed,
                        "failed to read stderr: " + *capture->read_error);
        }
      }
      result.stderr_bytes = std::move(error_capture.bytes);
      result.stderr_cut = error_capture.cut;
      result.stdout_bytes = std::move(output_capture.bytes);
      result.stdout_cut = output_capture.cut;
      if (result.exit_status->success()) {
        return finish(ProgramFailure::none, {});
      }
      return finish(ProgramFailure::nonzero_exit,
                    fmt::format("{}: {}", result.exit_status->describe(),
                                last_lines(result.stderr_bytes, kQuotedStderrLines)));
    }
    if (rc < 0 && errno != EINTR) {
      result.error_number = errno;
      // The text is made now because kill and waitpid may overwrite errno.
      const std::string query_error = os_error_text(errno);
      ::kill(-pid, SIGKILL);
      result.exit_status = status_of(reap(pid));
      collect();
      return finish(ProgramFailure::wait_failed,
                    "failed while waiting for process: " + query_error);
    }

    if (cancellation_requested()) {
      ::kill(-pid, SIGKILL);
      result.exit_status = status_of(reap(pid));
      collect();
      return finish(ProgramFailure::cancelled, "cancelled");
    }
    const Steady::duration waited = Steady::now() - limit_started;
    if (waited >= command.time_limit) {
      result.killed_after = waited;
      // A negative pid signals the whole process group of that number, so helpers still in the
      // group are killed as well. The errno value is saved before reap can change it.
      const int kill_error = ::kill(-pid, SIGKILL) == 0 ? 0 : errno;
      const Reaped reaped = reap(pid);
      result.exit_status = status_of(reaped);
      collect();
      std::string message = fmt::format("timed out after {} ms", command.time_limit.count());
      if (!reaped.wait_status) {
        message += "; failed to reap process: " + os_error_text(reaped.error);
      } else if (kill_error != 0) {
        message += "; process had already exited: " + os_error_text(kill_error);
      }
      // What the program said last is the best hint at why it hung.
      return finish(ProgramFailure::timed_out, with_tail(std::move(message), result.stderr_bytes));
    }
    // The last sleep is shortened to end at the limit: with a limit of 25 ms the sleeps are about
    // 10, 10 and 5 ms. The difference is positive because the limit was checked just above.
    std::this_thread::sleep_for(
        std::min<Steady::duration>(kProgramPollInterval, command.time_limit - waited));
  }
}

} // namespace zorlan::core
