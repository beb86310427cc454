#pragma once

// Routes each command call from a page to its handler: exact name match, arguments read by
// key with the strict JSON reader, injected values added, the caller's window checked, and
// the handler run on the main thread (synchronous commands, answered before dispatch()
// returns) or on the command's lane (asynchronous ones).

#include "app/commands/call.h"
#include "app/commands/command_table.h"
#include "app/commands/reply.h"
#include "core/clock.h"
#include "core/executor.h"
#include "core/json.h"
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

// Where an asynchronous command runs. Each kind of work has a lane of its own, sized for it, so
// a kind that waits long never holds the threads another needs: the runtime pool for quick
// work; the short lane ("blocking", what App::blocking_pool() serves) for file work a user
// waits for; waits (sign-in callbacks) that hold a thread for minutes doing nothing; transfers,
// whose pace a server decides; heavy work (keying, scripts, text recognition) bounded by the
// cores; and the assistant's device tools, which a remote caller may send by the thousand.
enum class Lane : std::uint8_t { runtime, blocking, waits, transfer, heavy, device };
using Handler = std::function<Reply(Call&)>;
// A handler that answers later: it returns at once and calls `answer` exactly once, from any
// thread, once the event it waits for (a dialog, the desktop's location, a timer) has come.
using DeferredHandler = std::function<void(Call&, ReplyFn answer)>;
// Reads one of the program's records from a command argument; throws core::json::ReadError.
using RecordReader = std::function<std::any(const core::json::Value&)>;

// The optional top-level argument through which a caller gives an asynchronous call a time
// budget in milliseconds, counted from its arrival: a call still waiting for its lane when the
// budget is spent never starts, and one running by then sees its work cancelled.
inline constexpr std::string_view kBudgetKey = "invocationTimeoutMs";
// The largest answer a command may send back; a larger one is replaced by an error, so that one
// answer cannot hold every window's bridge. A command whose arguments may be larger (a reminder
// sync's snapshot) may answer as much as it may be sent.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;

class Dispatcher {
public:
  // `blocking` serves the commands bound to Lane::blocking, `transfer` those bound to
  // Lane::transfer; set_lane() gives the other lanes theirs. A lane without an executor uses
  // `blocking`, and without that `runtime`.
  Dispatcher(App& app, core::Executor& runtime, std::span<const CommandSpec> table,
             core::Executor* blocking = nullptr, core::Executor* transfer = nullptr);

  void set_lane(Lane lane, core::Executor& executor);

  // Gives a command its handler. Fails for a name outside the table, a command bound twice,
  // or a record argument without a reader.
  core::Status bind(std::string_view name, Handler handler, Lane lane = Lane::runtime);
  // As bind(), for an asynchronous command whose handler answers later.
  core::Status bind_deferred(std::string_view name, DeferredHandler handler,
                             Lane lane = Lane::runtime);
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
  // from the command's lane for asynchronous ones. Returns whether the name is a bound command.
  bool dispatch(Invocation invocation, ReplyFn reply);

  // The refusal of a call that must not go further, decided before its arguments are read: an
  // unknown command, a window the command does not serve, or arguments over the command's
  // limit. `args_size` is the argument text's size in bytes, or a lower bound of it.
  std::optional<Reply> screen(std::string_view name, std::string_view window,
                              std::size_t args_size) const;

  // The index of a command in the table, or nullopt; names are matched exactly.
  std::optional<std::size_t> find(std::string_view name) const;
  bool is_bound(std::string_view name) const;
  // Whether a bound command runs off the main thread.
  bool is_async(std::string_view name) const;

private:
  struct Binding {
    Handler handler;
    DeferredHandler deferred;
    Lane lane = Lane::runtime;
    bool bound() const { return handler != nullptr || deferred != nullptr; }
  };

  core::Status check_bindable(std::string_view name, const std::optional<std::size_t>& index) const;
  std::optional<Reply> screen(const CommandSpec& spec, std::string_view window,
                              std::size_t args_size) const;
  // Reads the arguments and runs the body; answers through `answer` exactly once. An
  // asynchronous call gives the monotonic time it arrived at, from which its budget counts.
  void run(const CommandSpec& spec, const Binding& binding, const std::string& window,
           const std::variant<std::string, RawBody>& body,
           std::optional<core::MonotonicTime> arrived, ReplyFn answer);
  core::Result<std::vector<ArgValue>> read_args(const CommandSpec& spec,
                                                const core::json::Value* root,
                                                const std::variant<std::string, RawBody>& body);
  core::Executor& executor_for(Lane lane);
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
  std::array<core::Executor*, 6> lanes_{};
  std::span<const CommandSpec> table_;
  std::vector<Binding> bindings_;
  std::array<std::vector<std::size_t>, kMaxNameLength + 1> by_length_;
  std::map<std::string, RecordReader, std::less<>> record_readers_;
  core::Executor* disk_lane_ = nullptr;
  core::MainThread* main_ = nullptr;
  std::mutex order_mutex_;
  std::map<std::string, WindowOrder, std::less<>> order_;
};

// "Command x refused: too many calls wait for their turn; try again later".
std::string lane_full_text(std::string_view name);
// "Command x answered 50000000 bytes, more than the 16777216 an answer may carry".
std::string answer_too_large_text(std::string_view name, std::size_t size, std::size_t limit);
// What a command's answer may carry: the default, or more where its row says so.
std::size_t answer_limit(const CommandSpec& spec);

std::string not_found_text(std::string_view name);

} // namespace zorlan::app::commands
