#pragma once

// The connections a sign-in wait serves at once: one poll over the listener and every open
// connection, so that a client that sends slowly, too much or nothing at all holds only its
// own connection, never the browser's callback. A browser sends its whole request as soon as it
// connects, so a connection whose request line is late is dropped early, and when every slot is
// taken the oldest connection gives way to a new one: a crowd of clients that connect again and
// again keeps moving through the slots, and the browser's turn comes within seconds.

#include "auth/http_request.h"
#include "auth/loopback_listener.h"
#include "core/clock.h"
#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zorlan::auth {

// How long one pass waits for the sockets, so the wait sees its deadline and cancel flag.
inline constexpr std::chrono::milliseconds kPollInterval{80};
// A connection that sends nothing for this long has said all it will say.
inline constexpr std::chrono::seconds kReadTimeout{2};
// The request line must have arrived this long after the accept.
inline constexpr std::chrono::seconds kRequestLineDeadline{2};
// How long a connection keeps its slot against newer ones when all are taken: long enough for a
// request that was already on its way.
inline constexpr std::chrono::milliseconds kEvictionGrace{500};
// All the time a connection gets from its accept, so that trickling bytes cannot keep it.
inline constexpr std::chrono::seconds kConnectionReadBudget{10};
// Open connections at most; more wait in the listener's queue until one of these ends or,
// once past its grace, gives way.
inline constexpr std::size_t kMaxOpenConnections = 64;
inline constexpr std::size_t kReadChunk = 4'096;

// A request whose head arrived, with its connection for the answer.
struct ReceivedRequest {
  Socket connection;
  CallbackRequest request;
};

class CallbackConnections {
public:
  // `listener` is non-blocking and stays owned by the caller.
  CallbackConnections(int listener, core::Clock& clock) : listener_(listener), clock_(clock) {}

  // One pass: drops or settles connections whose time is up at `now`, waits up to
  // kPollInterval, accepts and reads. Gives the requests that are ready to be answered.
  // Requests that are too large or malformed are answered here and never given out. Fails
  // only when the listener itself fails, with the system's text.
  core::Result<std::vector<ReceivedRequest>> pass(core::MonotonicTime now);

  std::size_t open_count() const { return open_.size(); }

private:
  struct Open;
  void settle(Open& open, std::vector<ReceivedRequest>& ready);
  void reject(Open& open, std::uint16_t status, std::string_view reason);
  void read_from(Open& open, core::MonotonicTime now, std::vector<ReceivedRequest>& ready);
  core::Status accept_pending(core::MonotonicTime now, std::vector<ReceivedRequest>& ready);
  // Room for one more connection now: a free slot, or an oldest one past its grace.
  bool has_room(core::MonotonicTime now) const;

  struct Open {
    Socket socket;
    core::MonotonicTime accepted;
    core::MonotonicTime last_data;
    RequestReader reader;
    // Answered with a rejection: what the client still sends is read and thrown away until it
    // closes, so that the answer reaches it instead of a reset.
    bool answered = false;
  };

  int listener_;
  core::Clock& clock_;
  std::vector<Open> open_;
  // The system ran out of descriptors or memory: leave the queue alone for one pass.
  bool listener_resting_ = false;
};

} // namespace zorlan::auth
