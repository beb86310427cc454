#pragma once

// Reads a crash report line by line and keeps what its first part says about the crash: the
// product header, version, exception, termination and the crashed thread's first frame. It
// looks for known keys and prefixes in each line, so a report cut off anywhere, JSON or text,
// still yields what its first part holds.

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::diagnostics {

struct ParsedCrashReport {
  bool header_matched = false;
  std::optional<std::string> crashed_app_version;
  std::optional<std::string> crashed_thread_frame;
  std::optional<std::string> exception_type;
  std::optional<std::string> termination_reason;
};

class CrashReportScanner {
public:
  explicit CrashReportScanner(std::string_view product_name) : product_(product_name) {}

  // One line, already trimmed and valid UTF-8. Returns true once the summary is complete and
  // reading may stop.
  bool scan_line(std::string_view line);
  // The values combined into their final form.
  ParsedCrashReport finish() const;

private:
  bool matches_header(std::string_view line) const;
  void scan_objects(std::string_view line);
  void exception_block_lookups(std::string_view line);
  void termination_block_lookups(std::string_view line);
  void scan_crashed_thread(std::string_view line);
  void scan_triggered_thread(std::string_view line);

  std::string product_;
  bool header_matched_ = false;
  std::optional<std::string> version_;
  std::optional<std::string> exception_type_;
  std::optional<std::string> signal_;
  std::optional<std::string> termination_line_;
  std::optional<std::string> namespace_;
  std::optional<std::string> indicator_;
  std::optional<std::string> thread_frame_;
  bool in_exception_block_ = false;
  bool in_termination_block_ = false;
  bool in_crashed_thread_ = false;
  bool in_triggered_thread_ = false;
};

} // namespace zorlan::diagnostics
