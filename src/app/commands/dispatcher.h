#pragma once

// Routes each command call from a page to its handler: exact name match, arguments read by
// key with the strict JSON reader, injected values added, the caller's window checked, and
// the handler run on the main thread (synchronous commands, answered before dispatch()
// returns) or on the runtime pool (asynchronous ones).

#include "app/commands/call.h"
#include "app/commands/command_table.h"
#include "app/commands/reply.h"
#include "core/executor.h"
#include "core/main_thread.h"
#include "core/result.h"

#include <any>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorlan::app::commands {

// A body that is not JSON text; no command of the program accepts one.
struct RawBody {
  std::string bytes;
};

struct Invocation {
  std::string name;
  std::string window; // the calling window's label, from its bridge object
  std::variant<std::string, RawBody> body = std::string("{}");
};

using ReplyFn = std::function<void(Reply)>;

// Where an asynchronous command runs: the runtime pool; the blocking pool for work that holds
// its thread for minutes (files, keying), so it never starves the other commands; or the
// transfer pool for downloads, whose pace a server decides.
enum class Lane : std::uint8_t { runtime, blocking, transfer };
using Handler = std::function<Reply(Call&)>;
// Reads one of the program's records from a command argument; throws core::json::ReadError.
using RecordReader = std::function<std::any(const core::json::Value&)>;

class Dispatcher {
public:
  // `blocking` serves the commands bound to Lane::blocking, `transfer` those bound to
  // Lane::transfer; without `transfer` they use `blocking`, without that `runtime`.
  Dispatcher(App& app, core::Executor& runtime, std::span<const CommandSpec> table,
             core::Executor* blocking = nullptr, core::Executor* transfer = nullptr);

  // Gives a command its handler. Fails for a name outside the table, a command bound twice,
  // or a record argument without a reader.
  core::Status bind(std::string_view name, Handler handler, Lane lane = Lane::runtime);
  // Binds each on the runtime lane, in order, stopping at the first failure.
  core::Status bind_all(std::span<std::pair<const char*, Handler>> handlers,
                        Lane lane = Lane::runtime);
  void add_record_reader(std::string_view record, RecordReader reader);

  // From now on the synchronous commands that touch the disk (CommandSpec::on_lane) run on
  // `lane`, and each window's synchronous commands take effect in the order sent: one that
  // arrives while an earlier one of its window is still on the lane waits for it, and `main`
  // runs it then. Without this every synchronous command runs where it is dispatched.
  void run_disk_commands_on(core::Executor& lane, core::MainThread& main);

  // Answers through `reply` exactly once: now for unknown and synchronous commands, later
  // from the runtime pool for asynchronous ones. Returns whether the name is a bound command.
  bool dispatch(Invocation invocation, ReplyFn reply);

  // The refusal of a call that must not go further, decided before its arguments are read: an
  // unknown command, a window the command does not serve, or arguments over the command's
  // limit. `args_size` is the argument text's size in bytes, or a lower bound of it.
  std::optional<Reply> screen(std::string_view name, std::string_view window,
                              std::size_t args_size) const;

  // The index of a command in the table, or nullopt; names are matched exactly.
  std::optional<std::size_t> find(std::string_view name) const;
  bool is_bound(std::string_view name) const;

private:
  std::optional<Reply> screen(const CommandSpec& spec, std::string_view window,
                              std::size_t args_size) const;
  Reply run(const CommandSpec& spec, const Handler& handler, const std::string& window,
            const std::variant<std::string, RawBody>& body);
  core::Result<std::vector<ArgValue>> read_args(const CommandSpec& spec,
                                                const std::variant<std::string, RawBody>& body);
  // The window's order: a synchronous command runs now, on the lane, or after the window's
  // earlier ones.
  void dispatch_in_order(const CommandSpec& spec, const std::string& window,
                         std::function<void()> body);
  void start_on_lane(const std::string& window, std::function<void()> body);
  // On the main thread, after a lane command of `window` finished: runs what waited behind it.
  void resume(const std::string& window);

  struct WindowOrder {
    bool busy = false; // a command of the window is on the lane, or waits to resume
    std::deque<std::pair<bool, std::function<void()>>> waiting; // (on_lane, body)
  };

  static constexpr std::size_t kMaxNameLength = 64;

  App& app_;
  core::Executor& runtime_;
  core::Executor* blocking_;
  core::Executor* transfer_;
  std::span<const CommandSpec> table_;
  std::vector<Handler> handlers_;
  std::vector<Lane> lanes_;
  std::array<std::vector<std::size_t>, kMaxNameLength + 1> by_length_;
  std::map<std::string, RecordReader, std::less<>> record_readers_;
  core::Executor* disk_lane_ = nullptr;
  core::MainThread* main_ = nullptr;
  std::mutex order_mutex_;
  std::map<std::string, WindowOrder, std::less<>> order_;
};

std::string not_found_text(std::string_view name);

} // namespace zorlan::app::commands
