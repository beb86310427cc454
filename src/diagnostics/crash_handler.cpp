#include "diagnostics/crash_handler.h"

#include "core/log.h"
#include "diagnostics/crash_frames.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <link.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace zorlan::diagnostics {
namespace fs = std::filesystem;

namespace {

// Everything the handler writes that is known before the crash, prepared at start-up: a
// signal handler may not allocate, format with the library or take locks.
struct Prepared {
  std::array<char, 4096> file_prefix{}; // ".../Corvelle-"
  std::array<char, 256> process{};      // "Process:" up to the pid
  std::array<char, 256> version{};      // the rest of that line and the "Version:" line
};

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr std::size_t kMaxMappings = 8192;

Prepared g_prepared;
std::atomic<bool> g_installed{false};

// A stack overflow leaves no room on the thread's own stack for the handler: the installing
// thread (the main thread) reports on this one instead.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char g_alternate_stack[kAlternateStackSize];
std::atomic<bool> g_writing{false};
std::uintptr_t g_page_size = 4096;

// The process's mappings as they were at the crash, read in the handler: modules loaded after
// start-up are named too. Static, since the handler's stack is small.
char g_maps_text[512 * 1024];
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::uintptr_t file_offset = 0;
  bool readable = false;
  const char* path = nullptr; // into g_maps_text, ends at '\0'
};
Mapping g_mappings[kMaxMappings];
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
  void add_hex_trimmed(std::uintptr_t value) {
    int width = 1;
    while (width < 16 && (value >> (width * 4)) != 0) {
      ++width;
    }
    add_hex(value, width);
  }
  // Spaces would split the frame line's parts.
  void add_word(const char* text) {
    for (; *text != '\0' && size_ < buffer_.size(); ++text) {
      buffer_[size_++] = *text == ' ' ? '_' : *text;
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

std::uintptr_t faulting_address(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
#error "the faulting address of this architecture is not known"
#endif
}

std::uintptr_t parse_hex(const char*& at) {
  std::uintptr_t value = 0;
  for (;; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<std::uintptr_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
    } else {
      return value;
    }
  }
}

void skip_spaces(const char*& at) {
  while (*at == ' ') {
    ++at;
  }
}

void skip_word(const char*& at) {
  while (*at != ' ' && *at != '\0') {
    ++at;
  }
  skip_spaces(at);
}

bool ends_with(const char* text, std::size_t size, const char* suffix, std::size_t suffix_size) {
  return size >= suffix_size && std::memcmp(text + size - suffix_size, suffix, suffix_size) == 0;
}

// Reads /proc/self/maps into g_mappings ("start-end perms offset device inode path" per line);
// answers how many it holds.
std::size_t read_mappings() {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  std::size_t size = 0;
  while (size < sizeof g_maps_text - 1) {
    const ssize_t got = ::read(fd, g_maps_text + size, sizeof g_maps_text - 1 - size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // A full buffer may end inside a line: that line is dropped.
  if (size == sizeof g_maps_text - 1) {
    while (size > 0 && g_maps_text[size - 1] != '\n') {
      --size;
    }
  }
  g_maps_text[size] = '\0';
  std::size_t count = 0;
  char* line = g_maps_text;
  while (*line != '\0' && count < kMaxMappings) {
    char* end = line;
    while (*end != '\0' && *end != '\n') {
      ++end;
    }
    const bool last = *end == '\0';
    *end = '\0';
    Mapping mapping;
    const char* at = line;
    mapping.start = parse_hex(at);
    at += *at == '-' ? 1 : 0;
    mapping.end = parse_hex(at);
    skip_spaces(at);
    mapping.readable = *at == 'r';
    skip_word(at);
    mapping.file_offset = parse_hex(at);
    skip_spaces(at);
    skip_word(at); // device
    skip_word(at); // inode
    mapping.path = at;
    // A file replaced since it was loaded (an update) is still the module that ran.
    constexpr char kDeleted[] = " (deleted)";
    const std::size_t path_size = static_cast<std::size_t>(end - at);
    if (ends_with(at, path_size, kDeleted, sizeof kDeleted - 1)) {
      end[-static_cast<std::ptrdiff_t>(sizeof kDeleted - 1)] = '\0';
    }
    if (mapping.end > mapping.start) {
      g_mappings[count++] = mapping;
    }
    if (last) {
      break;
    }
    line = end + 1;
  }
  return count;
}

// The build id of the ELF module whose first page is mapped by `base`, read from memory.
void add_build_id(SignalText& text, const Mapping& base) {
  const std::uintptr_t size = base.end - base.start;
  if (!base.readable || size < sizeof(ElfW(Ehdr))) {
    return;
  }
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base.start);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_phoff > size ||
      header->e_phentsize != sizeof(ElfW(Phdr)) ||
      header->e_phnum * sizeof(ElfW(Phdr)) > size - header->e_phoff) {
    return;
  }
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base.start + header->e_phoff);
  std::uintptr_t first_load = 0;
  for (int i = 0; i < header->e_phnum; ++i) {
    if (segments[i].p_type == PT_LOAD) {
      first_load = segments[i].p_vaddr & ~(g_page_size - 1);
      break;
    }
  }
  const std::uintptr_t bias = base.start - first_load;
  for (int i = 0; i < header->e_phnum; ++i) {
    const std::uintptr_t notes = bias + segments[i].p_vaddr;
    if (segments[i].p_type != PT_NOTE || notes < base.start || notes > base.end ||
        segments[i].p_filesz > base.end - notes) {
      continue;
    }
    const unsigned char* id = nullptr;
    std::size_t id_size = 0;
    if (find_gnu_build_id(reinterpret_cast<const unsigned char*>(notes), segments[i].p_filesz, &id,
                          &id_size)) {
      text.add(" ");
      for (std::size_t b = 0; b < id_size; ++b) {
        text.add_hex(id[b], 2);
      }
      return;
    }
  }
}

// "<index> <module> +0x<offset> <build id>", or the bare address outside every file.
void write_frame(SignalText& text, int index, std::uintptr_t address, std::size_t mappings) {
  text.clear();
  text.add_decimal(static_cast<unsigned long long>(index));
  text.pad_to(4);
  std::size_t hit = mappings;
  for (std::size_t i = 0; i < mappings; ++i) {
    if (address >= g_mappings[i].start && address < g_mappings[i].end &&
        g_mappings[i].path[0] == '/') {
      hit = i;
      break;
    }
  }
  if (hit == mappings) {
    text.add("???   0x");
    text.add_hex(address, 16);
    text.add("\n");
    return;
  }
  // The module begins where its file's first page is mapped.
  const Mapping* base = nullptr;
  for (std::size_t i = hit + 1; i-- > 0;) {
    if (g_mappings[i].file_offset == 0 &&
        std::strcmp(g_mappings[i].path, g_mappings[hit].path) == 0) {
      base = &g_mappings[i];
      break;
    }
  }
  const char* name = g_mappings[hit].path;
  for (const char* at = name; *at != '\0'; ++at) {
    if (*at == '/') {
      name = at + 1;
    }
  }
  text.add_word(name);
  text.add("   +0x");
  text.add_hex_trimmed(address - (base != nullptr
                                      ? base->start
                                      : g_mappings[hit].start - g_mappings[hit].file_offset));
  if (base != nullptr) {
    add_build_id(text, *base);
  }
  text.add("\n");
}

void write_report(int signal, void* context) {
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

  // The faulting frame is found among the unwinder's frames, so the handler's own frames and
  // the signal trampoline are left out.
  const std::uintptr_t pc = faulting_address(context);
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  int first = count;
  for (int i = 0; i < count; ++i) {
    if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
      first = i;
      break;
    }
  }
  const std::size_t mappings = read_mappings();
  if (first == count) {
    // The unwinder could not step out of the signal frame: the faulting place alone.
    write_frame(text, 0, pc, mappings);
    text.write_to(fd);
  }
  for (int i = first; i < count; ++i) {
    write_frame(text, i - first, reinterpret_cast<std::uintptr_t>(frames[i]), mappings);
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

void on_fatal_signal(int signal, siginfo_t*, void* context) {
  // One report per process: a second thread crashing, or a crash inside this handler, only
  // passes the signal on.
  if (!g_writing.exchange(true)) {
    write_report(signal, context);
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
  if (!copy_into(prepared.file_prefix, prefix) || !copy_into(prepared.process, process) ||
      !copy_into(prepared.version, version)) {
    return core::err("crash report paths or names are too long");
  }
  g_page_size = static_cast<std::uintptr_t>(::getpagesize());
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
