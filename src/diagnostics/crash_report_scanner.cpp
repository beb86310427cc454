/*
 * Turns a crash report, fed one line at a time, into a handful of cleaned strings, accepting plain
 * text as well as JSON, on one line or pretty-printed. scan_line runs a line past the header,
 * field, object and thread lookups, which fill optional members; a value once set is kept, so the
 * first usable find wins. Flags remember which exception, termination or thread section earlier
 * lines opened, so lines must arrive in file order. finish joins the pieces and can be called at
 * any point, also when the report ended early.
 */
#include "diagnostics/crash_report_scanner.h"

#include "core/text.h"
#include "diagnostics/crash_text.h"

#include <fmt/format.h>

namespace zorlan::diagnostics {
namespace {

constexpr std::size_t kVersionLimit = 40;
constexpr std::size_t kSignalLimit = 80;
constexpr std::size_t kNamespaceLimit = 80;
constexpr std::size_t kExceptionTypeLimit = 120;
constexpr std::size_t kIndicatorLimit = 120;
constexpr std::size_t kTerminationLineLimit = 160;
constexpr std::size_t kFrameLimit = 180;
// finish cleans a joined text a second time: a type of 120 and a signal of 80, with the space and
// brackets between them, would come to 203, above this limit.
constexpr std::size_t kCombinedLimit = 180;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The rest of a line after `prefix`, trimmed, when the line begins with it.
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) {
    return std::nullopt;
  }
  return core::trim_white_space(line.substr(prefix.size()));
}

// Sets an unset value from a found candidate that survives cleaning; a refused candidate
// leaves it unset, so a later line may still set it.
void give(std::optional<std::string>& value, const std::optional<std::string>& candidate,
          std::size_t limit) {
  if (!value && candidate) {
    value = sanitize_value(*candidate, limit);
  }
}

// An empty rest is passed over: "Exception Type:" with nothing behind it leaves the member unset
// for a later line.
void give(std::optional<std::string>& value, std::optional<std::string_view> rest,
          std::size_t limit) {
  if (!value && rest && !rest->empty()) {
    value = sanitize_value(*rest, limit);
  }
}

// Whether a line says its thread is the triggered one, by its JSON member or by its text.
bool names_triggered_true(std::string_view line) {
  // A boolean member found in the parsed object decides, even when it is false; the text search
  // below serves lines that give no object or lack that member.
  if (const auto document = json_fragment(line); document && document->is_object()) {
    if (const auto* triggered = document->find("triggered");
        triggered != nullptr && triggered->kind() == core::json::Kind::Bool) {
      return triggered->as_bool();
    }
  }
  return json_bool_field_end(line, true).has_value();
}

// The symbol of the first frame of the triggered thread in a one-line "threads" array.
std::optional<std::string> triggered_frame_symbol(std::string_view line) {
  const auto document = json_fragment(line);
  if (!document || !document->is_object()) {
    return std::nullopt;
  }
  const auto* threads = document->find("threads");
  if (threads == nullptr || !threads->is_array()) {
    return std::nullopt;
  }
  // The first triggered thread settles the answer: without a frames array or a string symbol in it
  // the result is nothing, not another thread's frame. Frames without a symbol are stepped over,
  // so the symbol may come from below the top frame.
  for (const auto& thread : threads->as_array()) {
    const auto* triggered = thread.is_object() ? thread.find("triggered") : nullptr;
    if (triggered == nullptr || triggered->kind() != core::json::Kind::Bool ||
        !triggered->as_bool()) {
      continue;
    }
    const auto* frames = thread.find("frames");
    if (frames == nullptr || !frames->is_array()) {
      return std::nullopt;
    }
    for (const auto& frame : frames->as_array()) {
      const auto* symbol = frame.is_object() ? frame.find("symbol") : nullptr;
      if (symbol != nullptr && symbol->is_string()) {
        return symbol->as_string();
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace

bool CrashReportScanner::matches_header(std::string_view line) const {
  // The bracket must follow the name directly: for the product "App", "Process: App [12]" matches
  // and "Process: App Helper [12]" does not.
  if (auto rest = after_prefix(line, "Process:"); rest && rest->starts_with(product_ + " [")) {
    return true;
  }
  if (json_string_field(line, "app_name") == product_ ||
      json_string_field(line, "procName") == product_) {
    return true;
  }
  return contains(line, fmt::format("\"app_name\":\"{}\"", product_)) ||
         contains(line, fmt::format("\"procName\":\"{}\"", product_));
}

bool CrashReportScanner::scan_line(std::string_view line) {
  if (!header_matched_) {
    header_matched_ = matches_header(line);
  }
  if (!exception_type_) {
    give(exception_type_, after_prefix(line, "Exception Type:"), kExceptionTypeLimit);
  }
  if (!version_) {
    const auto rest = after_prefix(line, "Version:");
    if (rest && !rest->empty()) {
      version_ = sanitize_value(*rest, kVersionLimit);
    }
    // Also reached when cleaning refused the text after "Version:", so a refusal still leaves room
    // for the JSON member or a later line.
    if (!version_) {
      give(version_, json_string_field(line, "app_version"), kVersionLimit);
    }
  }
  if (!termination_line_) {
    give(termination_line_, after_prefix(line, "Termination Reason:"), kTerminationLineLimit);
  }
  scan_objects(line);

  // The heading must not reach scan_crashed_thread, which takes a line beginning with "Thread " as
  // the end of the section and would clear the flag just set.
  if (line.starts_with("Thread ") && contains(line, " Crashed:")) {
    in_crashed_thread_ = true;
    return false;
  }
  scan_crashed_thread(line);
  scan_triggered_thread(line);

  // A header, a frame and one sign of the cause are enough to stop. Version and signal are not
  // waited for, so they stay unset if the report gives them only after this point.
  return header_matched_ && thread_frame_ &&
         (exception_type_ || termination_line_ || namespace_ || indicator_);
}

void CrashReportScanner::scan_objects(std::string_view line) {
  const bool names_exception = contains(line, "\"exception\"") && contains(line, "{");
  const bool names_termination = contains(line, "\"termination\"") && contains(line, "{");
  if (names_exception) {
    // The nested lookup runs before exception_block_lookups searches by the bare key, so the
    // exception object's own type takes precedence.
    if (!exception_type_) {
      give(exception_type_, json_nested_string_field(line, "exception", "type"),
           kExceptionTypeLimit);
    }
    if (!signal_) {
      give(signal_, json_nested_string_field(line, "exception", "signal"), kSignalLimit);
    }
  }
  if (names_termination) {
    if (!namespace_) {
      give(namespace_, json_nested_string_field(line, "termination", "namespace"), kNamespaceLimit);
    }
    if (!indicator_) {
      give(indicator_, json_nested_string_field(line, "termination", "indicator"), kIndicatorLimit);
    }
    in_termination_block_ = true;
  }
  if (names_exception) {
    // A line naming just the exception closes an open termination block. One naming both leaves
    // both flags set, and exception_block_lookups then runs the termination lookups as well.
    if (!names_termination) {
      in_termination_block_ = false;
    }
    exception_block_lookups(line);
    return;
  }
  if (names_termination) {
    in_exception_block_ = false;
    termination_block_lookups(line);
    return;
  }
  if (!in_exception_block_ && !in_termination_block_) {
    return;
  }
  // A pretty-printed object's keys sit on the lines up to its closing brace.
  if (line == "}," || line == "}") {
    in_exception_block_ = false;
    in_termination_block_ = false;
  } else if (in_exception_block_) {
    exception_block_lookups(line);
  } else {
    termination_block_lookups(line);
  }
}

void CrashReportScanner::exception_block_lookups(std::string_view line) {
  give(exception_type_, json_string_field(line, "type"), kExceptionTypeLimit);
  in_exception_block_ = true;
  give(signal_, json_string_field(line, "signal"), kSignalLimit);
  if (in_termination_block_) {
    termination_block_lookups(line);
  }
}

void CrashReportScanner::termination_block_lookups(std::string_view line) {
  give(namespace_, json_string_field(line, "namespace"), kNamespaceLimit);
  in_termination_block_ = true;
  give(indicator_, json_string_field(line, "indicator"), kIndicatorLimit);
}

void CrashReportScanner::scan_crashed_thread(std::string_view line) {
  if (!in_crashed_thread_) {
    return;
  }
  // The next thread heading closes the section. Until then the first line starting with a digit
  // that survives cleaning becomes the frame, index included. front() needs a non-empty line,
  // which the caller of scan_line must ensure.
  if (line.starts_with("Thread ")) {
    in_crashed_thread_ = false;
  } else if (!thread_frame_ && line.front() >= '0' && line.front() <= '9') {
    thread_frame_ = sanitize_value(line, kFrameLimit);
  }
}

void CrashReportScanner::scan_triggered_thread(std::string_view line) {
  // The flag stays set for the lines that follow, since pretty-printed JSON puts "symbol" on a
  // later line than "triggered".
  if (names_triggered_true(line) || contains(line, "\"triggered\":true") || in_triggered_thread_) {
    in_triggered_thread_ = true;
    if (!thread_frame_) {
      give(thread_frame_, json_string_field(line, "symbol"), kFrameLimit);
    }
  }
  if (thread_frame_) {
    return;
  }
  if (auto symbol = triggered_frame_symbol(line)) {
    thread_frame_ = sanitize_value(*symbol, kFrameLimit);
    return;
  }
  // Last attempt, for a line whose JSON gave no frame above: the search starts behind the
  // triggered member, so it skips symbols standing before it.
  if (auto end = json_bool_field_end(line, true)) {
    give(thread_frame_, json_string_field_fragment(line.substr(*end), "symbol"), kFrameLimit);
  }
}

ParsedCrashReport CrashReportScanner::finish() const {
  ParsedCrashReport report;
  report.header_matched = header_matched_;
  report.crashed_app_version = version_;
  report.crashed_thread_frame = thread_frame_;
  // "EXC_CRASH" and "SIGABRT" become "EXC_CRASH (SIGABRT)"; a signal without a type is not
  // reported.
  if (exception_type_ && signal_) {
    report.exception_type =
        sanitize_value(fmt::format("{} ({})", *exception_type_, *signal_), kCombinedLimit);
  } else {
    report.exception_type = exception_type_;
  }
  // The text line takes precedence over the JSON pair. Of the pair, "SIGNAL" and "Aborted" join as
  // "SIGNAL: Aborted", and one alone is used as it is.
  if (termination_line_) {
    report.termination_reason = termination_line_;
  } else if (namespace_ && indicator_) {
    report.termination_reason =
        sanitize_value(fmt::format("{}: {}", *namespace_, *indicator_), kCombinedLimit);
  } else {
    report.termination_reason = namespace_ ? namespace_ : indicator_;
  }
  return report;
}

} // namespace zorlan::diagnostics
