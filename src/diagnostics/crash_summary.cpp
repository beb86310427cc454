/*
 * Finds the newest recent crash report of a product in a folder and condenses it into a summary,
 * which can be written as JSON. recent_desktop_crash_summary filters the folder's entries by name,
 * file type, size and age, scans the start of the newest through CrashReportScanner, and adds an
 * id made from the file's name and modification time. A missing folder, an unreadable file or a
 * report lacking the product header or a cause gives no summary instead of an error.
 */
#include "diagnostics/crash_summary.h"

#include "core/json_writer.h"
#include "core/text.h"
#include "diagnostics/crash_frames.h"
#include "diagnostics/crash_report_scanner.h"
#include "diagnostics/crash_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::diagnostics {
namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

constexpr std::int64_t kMinSize = 1;
constexpr std::int64_t kMaxSize = 5 * 1024 * 1024;
// Seven days back; the five minutes ahead admit a file stamped slightly in the future, as after a
// clock correction.
constexpr auto kMaxAge = seconds(604'800);
constexpr auto kMaxAhead = seconds(300);
constexpr std::size_t kReadLimit = 64 * 1024;
constexpr std::size_t kBufferSize = 8 * 1024;

// The format an accepted name's extension gives, with the name's stem.
std::optional<std::pair<std::string, std::string_view>> format_of(std::string_view name) {
  // "App-7.crash" gives "crash" and "App-7". The stem is a view into `name`, so the caller must
  // keep that text alive while using it.
  for (std::string_view format : {"ips", "crash"}) {
    const std::string extension = "." + std::string(format);
    if (name.ends_with(extension)) {
      return std::pair{std::string(format), name.substr(0, name.size() - extension.size())};
    }
  }
  return std::nullopt;
}

bool names_product(std::string_view stem, std::string_view product) {
  // A separator must follow the product: for "App" the stem "App-7" fits, "Apple-7" and the bare
  // "App" do not. The size test comes first and keeps the index in range.
  return stem.size() > product.size() && stem.starts_with(product) &&
         (stem[product.size()] == '-' || stem[product.size()] == '_');
}

bool within_age_window(SystemTime modified, SystemTime now) {
  if (modified > now) {
    return modified - now <= kMaxAhead;
  }
  return now - modified <= kMaxAge;
}

// Owns one descriptor and closes it on each way out of scan_file. Copying is forbidden, as two
// owners would close the same number twice; the negative result of a failed open is held but not
// closed.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// Feeds the scanner the file's first 64 KiB line by line; nothing when a line is not UTF-8 or
// reading fails before the scanner has what it needs.
std::optional<ParsedCrashReport> scan_file(const fs::path& path, std::string_view product) {
  // O_NOFOLLOW refuses a symbolic link here too, since the entry may have been replaced after the
  // lstat in crash_report_candidates.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) {
    return std::nullopt;
  }
  CrashReportScanner scanner(product);
  std::array<char, kBufferSize> buffer{};
  std::string line;
  std::size_t total = 0;
  // Returns false when the report cannot be read further.
  auto take_line = [&](bool& stop) {
    std::string_view text = line;
    if (text.ends_with('\r')) {
      text.remove_suffix(1);
    }
    if (!core::is_valid_utf8(text)) {
      return false;
    }
    const std::string_view trimmed = core::trim_white_space(text);
    // Blank lines are dropped because scan_crashed_thread reads the first character without
    // checking that there is one.
    stop = !trimmed.empty() && scanner.scan_line(trimmed);
    line.clear();
    return true;
  };
  bool stop = false;
  while (!stop && total < kReadLimit) {
    // 64 KiB is eight full reads of 8 KiB; after short reads the last request shrinks to what is
    // left, so the total cannot pass the limit.
    const std::size_t want = std::min(kBufferSize, kReadLimit - total);
    const ssize_t got = ::read(file.get(), buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
    // `line` lives across reads, so a line split between two buffers is whole again before it is
    // scanned.
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) && !stop; ++i) {
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
      } else if (!take_line(stop)) {
        return std::nullopt;
      }
    }
  }
  // What follows the last newline counts as a line too: the end of a file without a final newline,
  // or the part of a line that lies before the read limit.
  if (!stop && !line.empty() && !take_line(stop)) {
    return std::nullopt;
  }
  return scanner.finish();
}

// The application's own reports give the frame as module and offset: its function is named
// here when this process is the build that crashed.
std::optional<std::string> named_frame(const std::optional<std::string>& frame) {
  const auto module_frame = frame ? parse_module_frame(*frame) : std::nullopt;
  // A frame that does not parse as module and offset passes through unchanged.
  if (!module_frame) {
    return frame;
  }
  // 180 equals the scanner's frame limit. If cleaning refuses the named text, the unnamed frame is
  // kept.
  auto named = sanitize_value(describe_frame(*module_frame, frame_function(*module_frame)), 180);
  return named ? named : frame;
}

} // namespace

std::vector<CrashReportCandidate>
crash_report_candidates(const fs::path& folder, std::string_view product_name, SystemTime now) {
  std::vector<CrashReportCandidate> candidates;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) {
    return candidates;
  }
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      break;
    }
    const std::string name = it->path().filename().string();
    if (!core::is_valid_utf8(name)) {
      continue;
    }
    auto format = format_of(name);
    if (!format || !names_product(format->second, product_name)) {
      continue;
    }
    struct stat info {};
    // lstat describes the entry itself, so a symbolic link is no regular file here and is skipped,
    // whatever it points to.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < kMinSize || info.st_size > kMaxSize) {
      continue;
    }
    // The nanoseconds matter twice: they order reports written within the same second and supply
    // the milliseconds in the report's id.
    const SystemTime modified{seconds(info.st_mtim.tv_sec) +
                              std::chrono::nanoseconds(info.st_mtim.tv_nsec)};
    if (!within_age_window(modified, now)) {
      continue;
    }
    candidates.push_back({name, it->path(), modified, std::move(format->first)});
  }
  return candidates;
}

std::optional<std::string> crash_report_id(std::string_view name, SystemTime modified) {
  const auto since_epoch = modified.time_since_epoch();
  if (since_epoch.count() < 0) {
    return std::nullopt;
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // 64-bit FNV-1a over the name followed directly by the milliseconds: "App-7.crash" modified 1.5
  // s after the epoch hashes "App-7.crash1500". The same name and time give the same id on each
  // run, while a changed modification time gives other input. Changing this recipe changes the ids
  // of existing reports.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : std::string(name) + std::to_string(millis)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", hash);
}

std::optional<DesktopCrashSummary> recent_desktop_crash_summary(const fs::path& folder,
                                                                std::string_view product_name,
                                                                SystemTime now) {
  auto candidates = crash_report_candidates(folder, product_name, now);
  if (candidates.empty()) {
    return std::nullopt;
  }
  // Newest first; reports with equal times keep the order in which the directory listed them.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.modified > b.modified; });
  const CrashReportCandidate& newest = candidates.front();
  const auto report = scan_file(newest.path, product_name);
  // Only the newest report is tried: if it is unusable the answer is nothing, with no fall back to
  // an older one.
  if (!report || !report->header_matched ||
      (!report->exception_type && !report->termination_reason)) {
    return std::nullopt;
  }
  auto id = crash_report_id(newest.name, newest.modified);
  if (!id) {
    return std::nullopt;
  }
  // The values are matched to the struct's members by position, so their order here must follow
  // its declaration.
  return DesktopCrashSummary{report->crashed_app_version,
                             named_frame(report->crashed_thread_frame),
                             report->exception_type,
                             newest.format,
                             std::move(*id),
                             report->termination_reason};
}

std::string crash_summary_json(const std::optional<DesktopCrashSummary>& summary) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  // No summary is written as a bare JSON null, not as an empty object.
  if (!summary) {
    w.null();
    return out;
  }
  w.begin_object();
  w.key("crashedAppVersion");
  // An unset value goes in as a null pointer, so its key is written in either case and the set of
  // keys stays the same.
  w.optional_string(summary->crashed_app_version ? &*summary->crashed_app_version : nullptr);
  w.key("crashedThreadFrame");
  w.optional_string(summary->crashed_thread_frame ? &*summary->crashed_thread_frame : nullptr);
  w.key("exceptionType");
  w.optional_string(summary->exception_type ? &*summary->exception_type : nullptr);
  w.key("reportFormat");
  w.string(summary->report_format);
  w.key("reportId");
  w.string(summary->report_id);
  w.key("terminationReason");
  w.optional_string(summary->termination_reason ? &*summary->termination_reason : nullptr);
  w.end_object();
  return out;
}

} // namespace zorlan::diagnostics
