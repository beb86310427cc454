/*
 * Builds each message as one string and hands it to the installed sink, or to standard error when
 * there is none, under one mutex so that lines do not mix.
 */
#include "core/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace zorlan::core {
namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& sink() {
  static LogSink current;
  return current;
}

void emit(const std::string& line) {
  std::lock_guard lock(sink_mutex());
  if (sink()) {
    // The sink runs with the mutex held, so it must not log or replace the sink itself.
    sink()(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void log_line(std::string_view area, std::string_view text) {
  std::string line;
  line.reserve(area.size() + text.size() + 3);
  line.append("[").append(area).append("] ").append(text);
  emit(line);
}

void log_error(std::string_view area, std::string_view text, std::string_view error) {
  std::string line;
  line.reserve(area.size() + text.size() + error.size() + 5);
  line.append("[").append(area).append("] ").append(text).append(": ").append(error);
  emit(line);
}

void log_raw(std::string_view line) {
  emit(std::string(line));
}

void fatal(std::string_view message) {
  emit(std::string(message));
  std::abort();
}

void set_log_sink(LogSink new_sink) {
  // Waits for a line being written, so the old sink is no longer running once this returns.
  std::lock_guard lock(sink_mutex());
  sink() = std::move(new_sink);
}

} // namespace zorlan::core
