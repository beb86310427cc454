/*
 * Routes a call from a page to the handler bound under its name and sends back one size-checked
 * answer. dispatch() looks the name up, screens window and argument size before any parsing, then
 * runs the call at once, queues it in its window's order or posts it to its binding's lane. run()
 * parses the text, applies the caller's time budget, reads the arguments the table lists and calls
 * the handler. Bindings sit in a vector parallel to the table, so one index serves both. Only the
 * per-window queues are guarded by order_mutex_; bindings, record readers and lanes are read
 * without a lock, so they must be set up before calls arrive.
 */
#include "app/commands/dispatcher.h"

#include "app/app.h"
#include "app/commands/args_limit.h"
#include "core/cancellation.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/main_thread.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <memory>

namespace zorlan::app::commands {
namespace json = core::json;

// The text becomes a JSON string; an error that is already JSON goes through reject_record()
// instead, as in budget_spent().
Reply reject(std::string_view text) {
  Reply reply{false, {}};
  json::append_string(reply.json, text);
  return reply;
}

std::string not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string lane_full_text(std::string_view name) {
  return fmt::format("Command {} refused: too many calls wait for their turn; try again later",
                     name);
}

std::string answer_too_large_text(std::string_view name, std::size_t size, std::size_t limit) {
  return fmt::format("Command {} answered {} bytes, more than the {} an answer may carry", name,
                     size, limit);
}

// Taking the largest of the three lets a row raise the limit but never lower it below
// kMaxAnswerBytes; a field left at 0 drops out.
std::size_t answer_limit(const CommandSpec& spec) {
  return std::max({kMaxAnswerBytes, spec.max_args_bytes, spec.max_answer_bytes});
}

std::string args_too_large_text(std::string_view command, std::size_t limit) {
  return fmt::format("Command {} refused: its arguments exceed its limit of {} bytes", command,
                     limit);
}

namespace {

// Counts bytes for both forms of body without parsing, so screen() can judge the size cheaply.
std::size_t body_size(const std::variant<std::string, RawBody>& body) {
  return std::holds_alternative<RawBody>(body) ? std::get<RawBody>(body).bytes.size()
                                               : std::get<std::string>(body).size();
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

// Expects a single bit; a mask of several bits falls to the default and gives an empty name.
std::string_view window_name(std::uint16_t bit) {
  switch (bit) {
  case kMain:
    return "main";
  case kPet:
    return "pet";
  case kAsk:
    return "ask";
  case kReminder:
    return "reminder";
  case kReport:
    return "report";
  case kScreensaver:
    return "screensaver";
  case kAssistantTutorial:
    return "assistant-tutorial";
  default:
    return "";
  }
}

// "Command x is only available to the main window (called from ask)".
std::string default_refusal(const CommandSpec& spec, std::string_view window) {
  std::string allowed;
  // Walks the single bits from 1 to kAssistantTutorial, so a window bit added above that needs
  // this bound and window_name() extended. With callers = kMain | kAsk the list becomes "main,
  // ask", and its comma is what selects the plural "windows" below.
  for (std::uint16_t bit = 1; bit != 0 && bit <= kAssistantTutorial;
       bit = static_cast<std::uint16_t>(bit << 1)) {
    if ((spec.callers & bit) != 0) {
      allowed += allowed.empty() ? "" : ", ";
      allowed += window_name(bit);
    }
  }
  return fmt::format("Command {} is only available to the {} window{} (called from {})", spec.name,
                     allowed, allowed.find(',') == std::string::npos ? "" : "s",
                     window.empty() ? "an unknown window" : window);
}

// An answer that a deferred handler may give from any thread; only the first counts, and one
// never given (its handler dropped it) still answers, so a page never waits for ever.
class OnceReply {
public:
  OnceReply(std::string_view command, ReplyFn reply)
      : command_(command), reply_(std::move(reply)) {}
  // Runs when the last copy of the callback is released, on whichever thread that happens.
  ~OnceReply() {
    // exchange() returns the old value, so of two threads racing here or in answer() just one sees
    // false and replies.
    if (!answered_.exchange(true)) {
      reply_(reject(fmt::format("Command {} ended without an answer", command_)));
    }
  }
  // A copy would carry its own flag and could answer a second time.
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;

  void answer(Reply reply) {
    if (!answered_.exchange(true)) {
      reply_(std::move(reply));
    }
  }

private:
  std::string command_;
  ReplyFn reply_;
  std::atomic<bool> answered_{false};
};

// The device tools' own error record, which the assistant's relay reads.
Reply budget_spent(std::uint64_t budget_ms) {
  // Builds an object rather than a plain string: a budget of 1500 gives
  // {"code":"timeout","message":"invocation exceeded 1500ms"}.
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("code");
  w.string("timeout");
  w.key("message");
  w.string(fmt::format("invocation exceeded {}ms", budget_ms));
  w.end_object();
  return reject_record(std::move(out));
}

// Keeps every answer within what the bridge carries without holding the windows.
Reply bounded(const CommandSpec& spec, Reply reply) {
  // An oversized answer is replaced, not cut, since cut JSON could not be parsed. The handler has
  // already run by then, so the page sees a failure although the command's effects stand.
  const std::string_view name = spec.name;
  const std::size_t limit = answer_limit(spec);
  if (reply.json.size() <= limit) {
    return reply;
  }
  core::log_line("commands", fmt::format("refused an oversized answer command={} bytes={}", name,
                                         reply.json.size()));
  return reject(answer_too_large_text(name, reply.json.size(), limit));
}

} // namespace

Dispatcher::Dispatcher(App& app, core::Executor& runtime, std::span<const CommandSpec> table,
                       core::Executor* blocking, core::Executor* transfer)
    : app_(app), runtime_(runtime), table_(table), bindings_(table.size()) {
  lanes_[static_cast<std::size_t>(Lane::blocking)] = blocking;
  lanes_[static_cast<std::size_t>(Lane::transfer)] = transfer;
  // Sorts table indices into buckets by name length for find(). A name longer than kMaxNameLength
  // gets no bucket entry, so it can be neither bound nor called.
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const std::size_t length = table_[i].name.size();
    if (length <= kMaxNameLength) {
      by_length_[length].push_back(i);
    }
  }
}

std::optional<std::size_t> Dispatcher::find(std::string_view name) const {
  // Must come before the bucket lookup, because the length is used directly as an index into
  // by_length_.
  if (name.size() > kMaxNameLength) {
    return std::nullopt;
  }
  for (std::size_t index : by_length_[name.size()]) {
    if (table_[index].name == name) {
      return index;
    }
  }
  return std::nullopt;
}

bool Dispatcher::is_bound(std::string_view name) const {
  auto index = find(name);
  return index && bindings_[*index].bound();
}

// False also covers a name that is unknown or unbound, so it does not by itself mean the command
// is synchronous.
bool Dispatcher::is_async(std::string_view name) const {
  auto index = find(name);
  return index && bindings_[*index].bound() && table_[*index].mode == Mode::Async;
}

void Dispatcher::set_lane(Lane lane, core::Executor& executor) {
  lanes_[static_cast<std::size_t>(lane)] = &executor;
}

// Falls back in steps: the lane's own executor, then the blocking one, then runtime_. With no
// transfer executor but a blocking one set, transfer work goes to the blocking lane.
core::Executor& Dispatcher::executor_for(Lane lane) {
  if (lane == Lane::runtime) {
    return runtime_;
  }
  if (core::Executor* own = lanes_[static_cast<std::size_t>(lane)]) {
    return *own;
  }
  core::Executor* blocking = lanes_[static_cast<std::size_t>(Lane::blocking)];
  return blocking != nullptr ? *blocking : runtime_;
}

// A later reader for the same record replaces the earlier one. Register it before binding any
// command that reads the record, or check_bindable() refuses the command.
void Dispatcher::add_record_reader(std::string_view record, RecordReader reader) {
  record_readers_.insert_or_assign(std::string(record), std::move(reader));
}

// Keeps plain pointers, so both objects must outlive the calls made here. Setting disk_lane_ also
// switches dispatch() from running synchronous commands directly to ordering them per window.
void Dispatcher::run_disk_commands_on(core::Executor& lane, core::MainThread& main) {
  disk_lane_ = &lane;
  main_ = &main;
}

// Keeps one window's synchronous commands in arrival order across two threads. If A and C belong
// on the lane and B does not, A is posted and marks the window busy, B and C wait, and resume()
// later runs B and then posts C. Other windows have their own queue and are not held up.
void Dispatcher::dispatch_in_order(const CommandSpec& spec, const std::string& window,
                                   std::function<void()> body) {
  std::unique_lock lock(order_mutex_);
  WindowOrder& order = order_[window];
  if (order.busy) {
    order.waiting.emplace_back(spec.on_lane, std::move(body));
    return;
  }
  if (!spec.on_lane) {
    // Released before the body runs, so a body that dispatches again can take the mutex and other
    // windows are not blocked meanwhile.
    lock.unlock();
    body();
    return;
  }
  // Set before the lock is released; otherwise a call arriving in between could overtake this one.
  order.busy = true;
  lock.unlock();
  start_on_lane(window, std::move(body));
}

void Dispatcher::start_on_lane(const std::string& window, std::function<void()> body) {
  // The window label is captured by value, since the caller's string may be gone when the task
  // runs. resume() is posted only after the body returns, which keeps later calls waiting until
  // then.
  disk_lane_->post([this, window, body = std::move(body)] {
    body();
    main_->post([this, window] { resume(window); });
  });
}

void Dispatcher::resume(const std::string& window) {
  std::unique_lock lock(order_mutex_);
  // This reference is used again after unlocked stretches, so entries of order_ must keep their
  // address and must not be erased while a window is busy.
  WindowOrder& order = order_[window];
  while (!order.waiting.empty()) {
    // Moved out and popped while the lock is held, because calls arriving during the body append
    // to the same queue.
    auto [on_lane, body] = std::move(order.waiting.front());
    order.waiting.pop_front();
    if (on_lane) {
      lock.unlock();
      start_on_lane(window, std::move(body)); // the window stays busy until it is back
      return;
    }
    // busy stays true while the body runs unlocked, so a call made meanwhile joins the queue and
    // this loop picks it up in turn.
    lock.unlock();
    body();
    lock.lock();
  }
  // Cleared under the same lock that found the queue empty, so no call can slip in between and be
  // left waiting.
  order.busy = false;
}

core::Status Dispatcher::check_bindable(std::string_view name,
                                        const std::optional<std::size_t>& index) const {
  if (!index) {
    return core::err(fmt::format("no command named {} in the table", name));
  }
  if (bindings_[*index].bound()) {
    return core::err(fmt::format("command {} is bound twice", name));
  }
  // Checked at binding time so that read_args() can use the reader without testing that it exists.
  for (const ArgSpec& arg : table_[*index].args) {
    if (arg.type == ArgType::Record && !record_readers_.contains(arg.record)) {
      return core::err(
          fmt::format("command {} reads a {} but no reader is registered", name, arg.record));
    }
  }
  return {};
}

core::Status Dispatcher::bind(std::string_view name, Handler handler, Lane lane) {
  const auto index = find(name);
  if (auto bindable = check_bindable(name, index); !bindable) {
    return bindable;
  }
  // One of the two handlers is set and the other stays null; run() chooses by testing the deferred
  // one.
  bindings_[*index] = Binding{std::move(handler), nullptr, lane};
  return {};
}

core::Status Dispatcher::bind_deferred(std::string_view name, DeferredHandler handler, Lane lane) {
  const auto index = find(name);
  if (auto bindable = check_bindable(name, index); !bindable) {
    return bindable;
  }
  // A synchronous command answers before dispatch() returns; it cannot wait for an event.
  if (table_[*index].mode != Mode::Async) {
    return core::err(fmt::format("command {} is synchronous and cannot answer later", name));
  }
  bindings_[*index] = Binding{nullptr, std::move(handler), lane};
  return {};
}

// Stops at the first failure: commands bound before it stay bound, and the handlers tried so far
// have been moved out of the span.
core::Status Dispatcher::bind_all(std::span<std::pair<const char*, Handler>> handlers,
                                  Lane lane) {
  for (auto& [name, handler] : handlers) {
    if (auto bound = bind(name, std::move(handler), lane); !bound) {
      return bound;
    }
  }
  return {};
}

core::Result<std::vector<ArgValue>>
Dispatcher::read_args(const CommandSpec& spec, const json::Value* root,
                      const std::variant<std::string, RawBody>& body) {
  // Values line up with spec.args by index. An omitted optional argument keeps its
  // default-constructed ArgValue.
  std::vector<ArgValue> values(spec.args.size());
  // A command without arguments accepts any body, raw bytes included.
  if (spec.args.empty()) {
    return values;
  }
  const std::string_view first_key = spec.args.front().key;
  if (std::holds_alternative<RawBody>(body)) {
    return core::err(invalid_args(
        first_key, spec.name,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    spec.name, first_key)));
  }
  // Stands in for a root that is absent or not an object, so a body such as [1] reports the first
  // required key as missing, while optional ones count as omitted.
  static const json::Object kNoMembers;
  const json::Object& members =
      root != nullptr && root->is_object() ? root->as_object() : kNoMembers;

  for (std::size_t i = 0; i < spec.args.size(); ++i) {
    const ArgSpec& arg = spec.args[i];
    const json::Value* value = nullptr;
    // Scans to the end instead of stopping at the first match, so {"id":1,"id":2} is refused
    // rather than one value being picked. Keys the table does not list are ignored.
    for (const json::Member& member : members) {
      if (member.key != arg.key) {
        continue;
      }
      if (value != nullptr) {
        return core::err(
            invalid_args(arg.key, spec.name, fmt::format("duplicate field `{}`", arg.key)));
      }
      value = &member.value;
    }
    // Null counts as omitted only for an optional argument; for a required one it goes on to the
    // reader, and ArgType::Json accepts it as a value.
    if (value == nullptr || (value->is_null() && arg.optional)) {
      if (!arg.optional) {
        return core::err(
            invalid_args(arg.key, spec.name,
                         fmt::format("command {} missing required key {}", spec.name, arg.key)));
      }
      continue;
    }
    try {
      switch (arg.type) {
      case ArgType::Text:
        values[i] = json::read_string(*value);
        break;
      case ArgType::Bool:
        values[i] = json::read_bool(*value);
        break;
      case ArgType::I32:
        // Read with the 32-bit reader, then widened, so handlers find I32 and I64 alike as
        // std::int64_t; U32 and U64 likewise share std::uint64_t.
        values[i] = std::int64_t{json::read_i32(*value)};
        break;
      case ArgType::I64:
        values[i] = json::read_i64(*value);
        break;
      case ArgType::U32:
        values[i] = std::uint64_t{json::read_u32(*value)};
        break;
      case ArgType::U64:
        values[i] = json::read_u64(*value);
        break;
      case ArgType::F64:
        values[i] = json::read_f64(*value);
        break;
      case ArgType::TextList:
        values[i] = json::read_string_list(*value);
        break;
      case ArgType::Json:
        values[i] = *value;
        break;
      case ArgType::Record:
        // A record reader must report bad input by throwing json::ReadError, the one exception
        // turned into an argument error here.
        values[i] = record_readers_.find(arg.record)->second(*value);
        break;
      }
    } catch (const json::ReadError& e) {
      return core::err(invalid_args(arg.key, spec.name, e.what()));
    }
  }
  return values;
}

// Each early return answers first, since the caller has no other sign that the call ended. arrived
// is set for asynchronous commands only, and only they can carry a budget.
void Dispatcher::run(const CommandSpec& spec, const Binding& binding, const std::string& window,
                     const std::variant<std::string, RawBody>& body,
                     std::optional<core::MonotonicTime> arrived, ReplyFn answer) {
  AppState* state = app_.try_state();
  if ((spec.injected & kInjectState) != 0 && state == nullptr) {
    answer(
        reject(fmt::format("state not registered: command {} needs the argument `state`, and the "
                           "shared state must be registered before the command is used",
                           spec.name)));
    return;
  }
  // The text is parsed once, here: on the command's lane for an asynchronous command.
  std::optional<json::Value> root;
  // A synchronous command without arguments skips parsing. An asynchronous one is parsed even
  // without arguments, to look for the budget; if that text does not parse, it simply runs without
  // one.
  if (const auto* text = std::get_if<std::string>(&body);
      text != nullptr && (!spec.args.empty() || arrived)) {
    auto parsed = json::parse(*text);
    if (parsed) {
      root = std::move(parsed).value();
    } else if (!spec.args.empty()) {
      answer(reject(invalid_args(spec.args.front().key, spec.name, parsed.error().to_string())));
      return;
    }
  }
  std::optional<std::uint64_t> budget_ms;
  if (arrived && root && root->is_object()) {
    if (const json::Value* budget = root->find(kBudgetKey);
        budget != nullptr && !budget->is_null()) {
      try {
        budget_ms = json::read_u64(*budget);
      } catch (const json::ReadError& e) {
        answer(reject(invalid_args(kBudgetKey, spec.name, e.what())));
        return;
      }
    }
  }
  std::optional<core::CancelScope> scope;
  if (budget_ms) {
    // Counts from arrival, not from the start of the body: with a budget of 200 ms and 150 ms
    // spent waiting for the lane, 50 ms remain.
    const core::MonotonicTime deadline = *arrived + std::chrono::milliseconds(*budget_ms);
    // Spent while waiting for the lane: the caller has given up, so the body never runs.
    if (app_.clock().monotonic() >= deadline) {
      answer(budget_spent(*budget_ms));
      return;
    }
    // The scope ends when run() returns, so for a deferred handler it spans the handler's call but
    // not work that finishes later.
    scope.emplace(
        core::CancelToken::with_deadline(core::current_cancel_token(), app_.clock(), deadline));
  }
  auto args = read_args(spec, root ? &*root : nullptr, body);
  if (!args) {
    answer(reject(args.error()));
    return;
  }
  Call call(app_, window, state, spec, std::move(args).value());
  auto fail = [&](std::string_view what) {
    // A failing body must still answer, or the page would wait for ever.
    core::log_error("commands", fmt::format("command {} failed", spec.name), what);
    return reject(fmt::format("command {} failed: {}", spec.name, what));
  };
  if (binding.deferred) {
    // The answer function moves into the shared object, so from here on every path must answer
    // through once. If the handler answered before throwing, the first answer stands and the one
    // from the catch is ignored.
    auto once = std::make_shared<OnceReply>(spec.name, std::move(answer));
    try {
      binding.deferred(call, [once](Reply r) { once->answer(std::move(r)); });
    } catch (const core::QuittingError&) {
      once->answer(reject(core::kQuittingText));
    } catch (const std::exception& e) {
      once->answer(fail(e.what()));
    }
    return;
  }
  Reply reply;
  try {
    reply = binding.handler(call);
  } catch (const core::QuittingError&) {
    // A hop to the main thread after its loop ended: nobody is left to answer there.
    reply = reject(core::kQuittingText);
  } catch (const std::exception& e) {
    reply = fail(e.what());
  }
  // Called outside the try block, so an exception from the answer function is not mistaken for a
  // failing handler and answered twice.
  answer(std::move(reply));
}

// No value means the call may go on. A label that names no window has bit 0, so it fails every
// restricted command but may still call those open to any window.
std::optional<Reply> Dispatcher::screen(const CommandSpec& spec, std::string_view window,
                                        std::size_t args_size) const {
  // Both checks come before any parsing: a page must not make the main thread read megabytes
  // only to be turned away.
  if (spec.callers != kAnyWindow && (window_bit(window) & spec.callers) == 0) {
    return reject(spec.refusal.empty() ? default_refusal(spec, window) : std::string(spec.refusal));
  }
  const std::size_t limit = effective_args_limit(spec.max_args_bytes);
  // Arguments of exactly the limit pass; one byte more is refused.
  if (args_size > limit) {
    core::log_line("commands", fmt::format("refused oversized arguments command={} window={} "
                                           "bytes={} limit={}",
                                           spec.name, window, args_size, limit));
    return reject(args_too_large_text(spec.name, limit));
  }
  return std::nullopt;
}

// Gives the refusal dispatch() would give, from the name and size alone, before the body is at
// hand.
std::optional<Reply> Dispatcher::screen(std::string_view name, std::string_view window,
                                        std::size_t args_size) const {
  const auto index = find(name);
  if (!index || !bindings_[*index].bound()) {
    return reject(not_found_text(name));
  }
  return screen(table_[*index], window, args_size);
}

// Returns false only when the name is unknown or unbound; a screened-out call returns true, and
// its refusal goes through reply.
bool Dispatcher::dispatch(Invocation invocation, ReplyFn reply) {
  const auto index = find(invocation.name);
  if (!index || !bindings_[*index].bound()) {
    reply(reject(not_found_text(invocation.name)));
    return false;
  }
  const CommandSpec& spec = table_[*index];
  const Binding& binding = bindings_[*index];
  if (auto refusal = screen(spec, invocation.window, body_size(invocation.body))) {
    reply(std::move(*refusal));
    return true;
  }
  // Holds the spec by reference, as the queued tasks below do, so the table must outlive every
  // pending call.
  ReplyFn answer = [&spec, reply = std::move(reply)](Reply r) {
    reply(bounded(spec, std::move(r)));
  };
  if (spec.mode == Mode::Sync) {
    if (disk_lane_ == nullptr) {
      run(spec, binding, invocation.window, invocation.body, std::nullopt, std::move(answer));
      return true;
    }
    // Copied first because the invocation is moved into the body in the same call, which could
    // leave its window string empty.
    const std::string window = invocation.window;
    dispatch_in_order(spec, window,
                      [this, &spec, &binding, invocation = std::move(invocation),
                       answer = std::move(answer)]() mutable {
                        // Moves the answer out of the closure, so this body can run only once.
                        run(spec, binding, invocation.window, invocation.body, std::nullopt,
                            std::move(answer));
                      });
    return true;
  }
  // Taken before posting, so time spent waiting in the lane counts against the caller's budget.
  const core::MonotonicTime arrived = app_.clock().monotonic();
  // Shared by the task and its drop, of which exactly one runs.
  auto shared = std::make_shared<ReplyFn>(std::move(answer));
  // A full lane gets a text that invites another try; any other reason for a drop is answered as
  // quitting.
  executor_for(binding.lane)
      .post_or_drop(
          [this, &spec, &binding, invocation = std::move(invocation), arrived, shared] {
            run(spec, binding, invocation.window, invocation.body, arrived, *shared);
          },
          [&spec, shared](core::Dropped why) {
            (*shared)(reject(why == core::Dropped::full ? lane_full_text(spec.name)
                                                        : std::string(core::kQuittingText)));
          });
  return true;
}

} // namespace zorlan::app::commands
