#pragma once

// What the machine the application runs on is: system, version, hardware model, memory,
// processor architecture and the processors this process may use. Nothing here fails; what
// cannot be learnt is absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::diagnostics {

struct RuntimeDetails {
  std::optional<std::string> os_version;
  std::optional<std::string> device_model;
  std::optional<std::uint64_t> memory_mb;
};

// The rules every value goes through: trimmed, empty is absent; a model holding "/" or "\" is
// absent; memory is a byte count (an optional leading "+") in MiB, 0 being absent.
std::optional<std::string> environment_text(std::string_view piece);
std::optional<std::string> device_model_text(std::string_view piece);
std::optional<std::uint64_t> memory_mb_from_bytes(std::string_view piece);

// Three lines, one value each: OS version, device model, memory in bytes. Text that is not
// UTF-8 gives nothing.
RuntimeDetails runtime_details_from_lines(std::string_view lines);

// Read under `root` ("/" in the application): etc/os-release's VERSION_ID,
// sys/class/dmi/id/product_name and proc/meminfo's MemTotal.
RuntimeDetails linux_runtime_details(const std::filesystem::path& root);

// The processors this process may run on; absent when the system does not say.
std::optional<std::uint64_t> logical_cpu_count();

struct DesktopRuntimeEnvironment {
  std::string architecture;
  RuntimeDetails details;
  std::optional<std::uint64_t> logical_cpu_count;
  std::string os_name;
};

// What the program knows of itself: the values read from the system's files left absent.
DesktopRuntimeEnvironment known_runtime_environment();
DesktopRuntimeEnvironment desktop_runtime_environment(const std::filesystem::path& root);

// The command's answer, its six keys in order.
std::string runtime_environment_json(const DesktopRuntimeEnvironment& environment);

} // namespace zorlan::diagnostics
