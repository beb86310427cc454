#pragma once

// The interface contract's commands as one table: who owns each, how it runs, the JSON
// arguments it reads (in parameter order), what the dispatcher injects, and which windows may
// call it. The dispatcher reads arguments from this table, so the table is the contract.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorlan::app::commands {

enum class Mode : std::uint8_t { Sync, Async };

enum class ArgType : std::uint8_t {
  Text,     // a JSON string
  Bool,     // true or false
  I32,      // a JSON integer in the signed 32-bit range
  I64,      // a JSON integer in the signed 64-bit range
  U32,      // a non-negative JSON integer up to 2^32 - 1
  U64,      // a non-negative JSON integer up to 2^64 - 1
  F64,      // any JSON number
  TextList, // an array of strings
  Json,     // any JSON value; the owner reads it
  Record,   // one of the program's records, read by the reader its owner registers
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;        // may be omitted or null
  std::string_view record = {}; // the record's name, for ArgType::Record
};

// Values the dispatcher adds in place of arguments.
enum Injected : std::uint8_t {
  kInjectNone = 0,
  kInjectApp = 1 << 0,
  kInjectWindow = 1 << 1,
  kInjectState = 1 << 2,
};

// Window labels as bits, for the windows allowed to call a command.
enum WindowBit : std::uint16_t {
  kAnyWindow = 0,
  kMain = 1 << 0,
  kPet = 1 << 1,
  kAsk = 1 << 2,
  kReminder = 1 << 3,
  kReport = 1 << 4,
  kScreensaver = 1 << 5,
  kAssistantTutorial = 1 << 6,
};

// The bit of a window label; 0 for a label that names no window of the application.
std::uint16_t window_bit(std::string_view label);

struct CommandSpec {
  std::string_view name;
  std::uint8_t subsystem; // 1 to 13
  Mode mode;
  std::span<const ArgSpec> args;
  std::uint8_t injected;    // Injected bits
  std::uint16_t callers;    // WindowBit bits; kAnyWindow when any window may call it
  std::string_view refusal; // the text for other callers; empty: the dispatcher's own text
  // The largest argument text accepted, in bytes; 0: kDefaultArgsLimit (args_limit.h).
  std::size_t max_args_bytes = 0;
  // The largest answer sent back, in bytes; 0: the dispatcher's default (kMaxAnswerBytes), or the
  // argument limit where that is larger. Set where an answer is a whole stored record.
  std::size_t max_answer_bytes = 0;
  // A synchronous command whose body touches the disk: it runs on the short-work lane instead of
  // the main thread, still in its window's order (set from the table's list, not per row).
  bool on_lane = false;
};

// All commands, ordered by subsystem and then by name.
std::span<const CommandSpec> command_table();

} // namespace zorlan::app::commands
