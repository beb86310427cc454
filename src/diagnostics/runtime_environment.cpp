/*
 * Describes the Linux host from three small system files, the affinity mask and the configured
 * architecture, and writes the result as compact JSON. Each file is read, split into lines and
 * parsed apart from the others, so a file that fails leaves its own value absent and the rest
 * intact. The same trimming and memory rules also serve a second route, which takes the three
 * values as plain lines of text.
 */
#include "diagnostics/runtime_environment.h"

#include "app/config/app_config.h"
#include "core/json_writer.h"
#include "core/text.h"

#include <charconv>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <vector>

namespace zorlan::diagnostics {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOsName = "linux";
// Small system files; anything longer is not what we look for.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text(kMaxFileBytes, '\0');
  // A file shorter than the buffer sets the eof and fail bits, which is normal here. gcount gives
  // the true length, and below only bad() counts as a read error. A longer file is cut at 65536
  // bytes.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad() || !core::is_valid_utf8(text)) {
    return std::nullopt;
  }
  return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The `<=` lets a trailing line break produce a last empty line: "a\nb\n" gives "a", "b" and "".
  // Empty text gives one empty line, so the result has at least one element, which front() in
  // linux_runtime_details needs.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // from_chars does not accept a plus sign, so one is removed by hand.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "12x" parses as 12 but stops before the x.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> memory_mb_of(std::uint64_t bytes) {
  // Divides by 1048576 and rounds down, so anything under 1 MiB becomes absent.
  const std::uint64_t mb = bytes >> 20;
  return mb == 0 ? std::nullopt : std::optional<std::uint64_t>(mb);
}

// os-release values may be quoted as in a shell: VERSION_ID="12".
std::optional<std::string> os_release_version(std::string_view text) {
  for (std::string_view line : lines_of(text)) {
    line = core::trim_white_space(line);
    if (!line.starts_with("VERSION_ID=")) {
      continue;
    }
    std::string_view value = line.substr(std::string_view("VERSION_ID=").size());
    // The size check keeps a lone quote from counting as its own pair, which would make size() - 2
    // wrap round.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The first VERSION_ID line decides; if its value is empty the version is absent and later
    // lines are not tried.
    return environment_text(value);
  }
  return std::nullopt;
}

// "MemTotal:       16303676 kB"; the count is in KiB whatever the unit says.
std::optional<std::uint64_t> meminfo_total_mb(std::string_view text) {
  for (std::string_view line : lines_of(text)) {
    if (!line.starts_with("MemTotal:")) {
      continue;
    }
    std::string_view rest =
        core::trim_white_space(line.substr(std::string_view("MemTotal:").size()));
    if (rest.ends_with("kB")) {
      rest = core::trim_white_space(rest.substr(0, rest.size() - 2));
    }
    const auto kib = parse_unsigned(rest);
    // Checked before the multiplication by 1024, which could otherwise wrap round to a small,
    // plausible size.
    if (!kib || *kib > UINT64_MAX / 1024) {
      return std::nullopt;
    }
    // 16303676 KiB becomes 16694964224 bytes and then 15921 MiB.
    return memory_mb_of(*kib * 1024);
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> environment_text(std::string_view piece) {
  const std::string_view trimmed = core::trim_white_space(piece);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return std::string(trimmed);
}

std::optional<std::string> device_model_text(std::string_view piece) {
  auto text = environment_text(piece);
  if (text && text->find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::uint64_t> memory_mb_from_bytes(std::string_view piece) {
  const auto bytes = parse_unsigned(core::trim_white_space(piece));
  return bytes ? memory_mb_of(*bytes) : std::nullopt;
}

RuntimeDetails runtime_details_from_lines(std::string_view lines) {
  if (!core::is_valid_utf8(lines)) {
    return {};
  }
  const auto pieces = lines_of(lines);
  // A line that is not there reads as empty text, so two lines give a version and a model with
  // memory absent.
  auto piece = [&](std::size_t i) { return i < pieces.size() ? pieces[i] : std::string_view(); };
  return {environment_text(piece(0)), device_model_text(piece(1)), memory_mb_from_bytes(piece(2))};
}

RuntimeDetails linux_runtime_details(const fs::path& root) {
  RuntimeDetails details;
  // The paths have no leading slash because path's operator/ would drop `root` in favour of an
  // absolute right side.
  if (auto text = read_small_file(root / "etc/os-release")) {
    details.os_version = os_release_version(*text);
  }
  if (auto text = read_small_file(root / "sys/class/dmi/id/product_name")) {
    details.device_model = device_model_text(lines_of(*text).front());
  }
  if (auto text = read_small_file(root / "proc/meminfo")) {
    details.memory_mb = meminfo_total_mb(*text);
  }
  return details;
}

std::optional<std::uint64_t> logical_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks about the calling thread. The call also fails when the kernel's mask is larger than
  // cpu_set_t, and the count is then absent.
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) {
    return std::nullopt;
  }
  const int count = CPU_COUNT(&set);
  return count > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(count)) : std::nullopt;
}

DesktopRuntimeEnvironment known_runtime_environment() {
  return {std::string(app::config::kUpdateArch), {}, logical_cpu_count(), std::string(kOsName)};
}

DesktopRuntimeEnvironment desktop_runtime_environment(const fs::path& root) {
  DesktopRuntimeEnvironment environment = known_runtime_environment();
  environment.details = linux_runtime_details(root);
  return environment;
}

std::string runtime_environment_json(const DesktopRuntimeEnvironment& environment) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  // An absent count is written as null, so its key stays in the object.
  auto optional_count = [&](const std::optional<std::uint64_t>& value) {
    value ? w.unsigned_integer(*value) : w.null();
  };
  const auto& details = environment.details;
  w.begin_object();
  w.key("architecture");
  w.string(environment.architecture);
  w.key("deviceModel");
  w.optional_string(details.device_model ? &*details.device_model : nullptr);
  w.key("logicalCpuCount");
  optional_count(environment.logical_cpu_count);
  w.key("memoryMb");
  optional_count(details.memory_mb);
  w.key("osName");
  w.string(environment.os_name);
  w.key("osVersion");
  w.optional_string(details.os_version ? &*details.os_version : nullptr);
  w.end_object();
  return out;
}

} // namespace zorlan::diagnostics
