#include "diagnostics/crash_handler.h"

#include "core/log.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::diagnostics {
namespace fs = std::filesystem;

namespace {

// Everything the handler writes that is known before the crash, prepared at start-up: a
// signal handler may not allocate, format with the library or take locks.
struct Prepared {
  std::array<char, 4096> file_prefix{}; // ".../Corvelle-"
  std::array<char, 256> lower_name{};   // the frame lines' image name
  std::array<char, 256> process{};      // "Process:" up to the pid
  std::array<char, 256> version{};      // the rest of that line and the "Version:" line
};

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

Prepared g_prepared;
std::atomic<bool> g_installed{false};

// A stack overflow leaves no room on the thread's own stack for the handler: the installing
// thread (the main thread) reports on this one instead.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char g_alternate_stack[kAlternateStackSize];
std::atomic<bool> g_writing{false};
struct sigaction g_previous[std::size(kSignals)];

const char* signal_name(int signal) {
  switch (signal) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGILL:
    return "SIGILL";
  case SIGFPE:
    return "SIGFPE";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "SIGNAL";
  }
}

// A fixed-size text that only appends what fits; async-signal-safe.
class SignalText {
public:
  void add(const char* text) {
    for (; *text != '\0' && size_ < buffer_.size(); ++text) {
      buffer_[size_++] = *text;
    }
  }
  void add_decimal(unsigned long long value) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0 && size_ < buffer_.size()) {
      buffer_[size_++] = digits[--count];
    }
  }
  void add_hex(std::uintptr_t value, int width) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = (width - 1) * 4; shift >= 0 && size_ < buffer_.size(); shift -= 4) {
      buffer_[size_++] = kDigits[(value >> shift) & 0xF];
    }
  }
  void pad_to(std::size_t column) {
    while (size_ < column && size_ < buffer_.size()) {
      buffer_[size_++] = ' ';
    }
  }
  const char* c_str() {
    buffer_[size_ < buffer_.size() ? size_ : buffer_.size() - 1] = '\0';
    return buffer_.data();
  }
  void write_to(int fd) const {
    std::size_t done = 0;
    while (done < size_) {
      const ssize_t wrote = ::write(fd, buffer_.data() + done, size_ - done);
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote <= 0) {
        return;
      }
      done += static_cast<std::size_t>(wrote);
    }
  }
  void clear() { size_ = 0; }

private:
  std::array<char, 4608> buffer_{};
  std::size_t size_ = 0;
};

void write_report(int signal) {
  const int saved_errno = errno;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto pid = static_cast<unsigned long long>(::getpid());

  SignalText path;
  path.add(g_prepared.file_prefix.data());
  path.add_decimal(static_cast<unsigned long long>(now.tv_sec));
  path.add("-");
  path.add_decimal(pid);
  path.add(".crash");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    errno = saved_errno;
    return;
  }
  SignalText text;
  text.add(g_prepared.process.data());
  text.add_decimal(pid);
  text.add(g_prepared.version.data());
  text.add("Exception Type:     ");
  text.add(signal_name(signal));
  text.add("\nTermination Reason: Namespace SIGNAL, Code ");
  text.add_decimal(static_cast<unsigned long long>(signal));
  text.add("\nThread ");
  text.add_decimal(static_cast<unsigned long long>(::gettid()));
  text.add(" Crashed:\n");
  text.write_to(fd);

  // Addresses only: symbol lines from the library would carry the executable's path.
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  for (int i = 0; i < count; ++i) {
    text.clear();
    text.add_decimal(static_cast<unsigned long long>(i));
    text.pad_to(4);
    text.add(g_prepared.lower_name.data());
    text.add("   0x");
    text.add_hex(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
    text.add("\n");
    text.write_to(fd);
  }
  ::close(fd);
  errno = saved_errno;
}

std::size_t slot_of(int signal) {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == signal) {
      return i;
    }
  }
  return 0;
}

void on_fatal_signal(int signal, siginfo_t*, void*) {
  // One report per process: a second thread crashing, or a crash inside this handler, only
  // passes the signal on.
  if (!g_writing.exchange(true)) {
    write_report(signal);
  }
  // The signal stays blocked until this handler returns; raised now, it then reaches the
  // previous action, whose default ends the process by this signal.
  ::sigaction(signal, &g_previous[slot_of(signal)], nullptr);
  ::raise(signal);
}

template <std::size_t N> bool copy_into(std::array<char, N>& target, const std::string& text) {
  if (text.size() >= N) {
    return false;
  }
  std::memcpy(target.data(), text.c_str(), text.size() + 1);
  return true;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

} // namespace

fs::path crash_reports_folder(const fs::path& state_folder) {
  return state_folder / "crash-reports";
}

core::Status install_crash_handler(const CrashHandlerSettings& settings) {
  std::error_code ec;
  fs::create_directories(settings.folder.parent_path(), ec);
  if (::mkdir(settings.folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::err(
        fmt::format("could not create {}: {}", settings.folder.string(), std::strerror(errno)));
  }
  // The pid goes in at the crash: a process made by fork keeps the handler.
  const std::string process = fmt::format("Process:            {} [", settings.product_name);
  const std::string version = fmt::format("]\nVersion:            {}\n", settings.version);
  Prepared prepared;
  const std::string prefix = (settings.folder / (settings.product_name + "-")).string();
  if (!copy_into(prepared.file_prefix, prefix) ||
      !copy_into(prepared.lower_name, lower_ascii(settings.product_name)) ||
      !copy_into(prepared.process, process) || !copy_into(prepared.version, version)) {
    return core::err("crash report paths or names are too long");
  }
  // The first call loads the unwinder's library, which the handler could not do safely.
  void* warm[1];
  (void)::backtrace(warm, 1);

  g_prepared = prepared;
  if (g_installed.exchange(true)) {
    return {};
  }
  stack_t alternate{};
  alternate.ss_sp = g_alternate_stack;
  alternate.ss_size = sizeof g_alternate_stack;
  if (::sigaltstack(&alternate, nullptr) != 0) {
    // The handler still reports every other crash.
    core::log_error("crash-handler", "no alternate signal stack", std::strerror(errno));
  }
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  // On a thread that has an alternate signal stack, a stack overflow is reported too.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  return {};
}

} // namespace zorlan::diagnostics
