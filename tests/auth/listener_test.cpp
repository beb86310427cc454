/*
 * Runs the wait for an OAuth callback on a second thread against a real loopback socket, while the
 * test thread plays the browser and badly behaved clients. Time comes from a clock that stands
 * still until a test advances it. A timing test therefore starts the wait, sends bytes, lets the
 * wait read the clock a few more times, advances it and then checks the answer and the final
 * result. Both threads share the clock, the cancel flag and the receipt that records how the
 * browser's part ended. The last tests call the request parser directly.
 */
#include "auth/callback_connections.h"
#include "auth/callback_wait.h"
#include "auth/http_request.h"
#include "auth/loopback_listener.h"
#include "support/log_capture.h"
#include "support/loopback_http.h"
#include "support/observed_clock.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorlan::auth {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kState = "expected-state-0123456789";

// Tells whether something still listens on the loopback port. Tests use it after the wait has
// ended, when the connection must be refused.
bool can_connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The default code is percent-encoded on purpose: abc%2Fdef must come out as abc/def, which is the
// default that expect_success() compares with.
std::string good_callback(std::string_view extra = "code=abc%2Fdef") {
  return fmt::format("/oauth/google/callback?state={}&{}", kState, extra);
}

// One wait on a real loopback listener, driven by a clock the test moves.
class SignInListener : public testing::Test {
protected:
  // A test that stops at a failed assertion leaves the wait running on a clock nobody advances any
  // more. Setting the flag ends it, and waiting here keeps the clock and the other members alive
  // until the thread is done. After result() the future is no longer valid, so nothing is left to
  // do.
  ~SignInListener() override {
    if (waiting_.valid()) {
      cancel_->store(true);
      waiting_.wait();
    }
  }

  // Separate from start() so that a test can let a client connect before the wait begins. The port
  // is kept in its own member because the socket is moved away later.
  void bind() {
    auto listener = bind_loopback_listener();
    ASSERT_TRUE(listener.ok()) << listener.error();
    port_ = listener->port;
    socket_ = std::move(listener->socket);
  }

  // Binds unless the test has already done so. The provider is captured by reference and must
  // outlive the wait, whereas the language is copied.
  void start(const CallbackProvider& provider = kGoogleCallback, std::string language = "en") {
    if (!socket_.is_open()) {
      bind();
    }
    // The lambda owns the socket from here on and is mutable so that it can move it, and the
    // language, into the wait. The fixture keeps no handle, so the port closes when the wait lets
    // go of the socket.
    waiting_ = std::async(std::launch::async, [this, &provider, language,
                                               socket = std::move(socket_)]() mutable {
      return wait_for_oauth_callback(provider,
                                     CallbackWait{std::move(socket), std::string(kState), cancel_,
                                                  std::move(language), receipt_, &clock_});
    });
    // The first reading of the clock sets the deadline.
    ASSERT_TRUE(clock_.wait_for_reads(1));
  }

  // Call it once per start(), since get() empties the future. The 10 s are real time, not the test
  // clock's; if they run out, the cancel flag is set so that get() returns instead of blocking the
  // whole run.
  CallbackResult result() {
    if (waiting_.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the wait did not end";
      cancel_->store(true);
    }
    return waiting_.get();
  }

  // A wait ends with an error, with an empty optional after a cancel, or with the callback's
  // query; only the last passes here. A failed ASSERT leaves this helper but not the test that
  // called it.
  void expect_success(const CallbackResult& result, std::string_view code = "abc/def") {
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(query_value(**result, "code"), code);
  }

  test::ObservedClock clock_;
  // Shared with the wait, which gets its own reference to the flag; setting it from the test
  // thread is how a wait is cancelled.
  CancelFlag cancel_ = std::make_shared<std::atomic<bool>>(false);
  // Stays empty until the browser's part is decided, so tests also read it to show that a rejected
  // request decided nothing.
  std::shared_ptr<SignInBrowserReceipt> receipt_ = std::make_shared<SignInBrowserReceipt>();
  std::uint16_t port_ = 0;
  Socket socket_;
  // Declared last and therefore destroyed first, while the clock that the thread reads by pointer
  // still exists.
  std::future<CallbackResult> waiting_;
};

TEST_F(SignInListener, TheRightCallbackGetsTheSuccessPageAndEndsTheWait) {
  test::LogCapture log;
  start();
  const test::HttpReply reply = test::http_get(port_, good_callback());
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 200 OK\r\n"));
  for (const char* header : {"Content-Type: text/html; charset=utf-8", "Cache-Control: no-store",
                             "Referrer-Policy: no-referrer", "Connection: close"}) {
    EXPECT_NE(reply.head.find(header), std::string::npos) << header;
  }
  EXPECT_NE(reply.head.find(fmt::format("Content-Length: {}\r\n", reply.body.size())),
            std::string::npos);
  EXPECT_NE(
      reply.body.find("Signed in successfully. You can close this window and return to the app."),
      std::string::npos);
  expect_success(result());
  EXPECT_EQ(receipt_->outcome(), BrowserOutcome::Callback);
  EXPECT_FALSE(can_connect(port_)) << "the listener must close with the wait";
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SignInListener, AWrongStateIsAnsweredAndTheWaitGoesOn) {
  test::LogCapture log;
  start();
  // The queries have no state, one character too many, different letter case, and a right state
  // behind a wrong one. The fourth shows that the first state in the query is the one that counts.
  for (const std::string& query : {
           std::string("/oauth/google/callback?code=secret-code"),
           fmt::format("/oauth/google/callback?state={}x&code=secret-code", kState),
           std::string("/oauth/google/callback?state=EXPECTED-STATE-0123456789&code=secret-code"),
           fmt::format("/oauth/google/callback?state=other&state={}&code=secret-code", kState),
           // Refusals with a wrong state do not count either.
           std::string("/oauth/google/callback?state=other&error=access_denied"),
       }) {
    const test::HttpReply reply = test::http_get(port_, query);
    EXPECT_EQ(reply.status, 400) << query;
    EXPECT_NE(reply.body.find("Sign-in state check failed. Please try again."), std::string::npos);
  }
  EXPECT_FALSE(receipt_->outcome().has_value());

  // The wait is still there for the browser that knows the state.
  EXPECT_EQ(test::http_get(port_, good_callback()).status, 200);
  expect_success(result());
  EXPECT_EQ(receipt_->outcome(), BrowserOutcome::Callback);
  // The rejected queries carried a code, and a log line may mention the failure but not that
  // value.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("secret-code"), std::string::npos) << "the query reached the log";
  }
}

TEST_F(SignInListener, OtherRequestsGetNotFoundAndEmptyConnectionsAreDropped) {
  start();
  // The second path is one letter short of the callback path, so even a near miss is not found and
  // leaves the wait running.
  for (const char* target : {"/", "/oauth/google/callbac?state=x", "/favicon.ico"}) {
    const test::HttpReply reply = test::http_get(port_, target);
    EXPECT_EQ(reply.status, 404) << target;
    EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ(reply.body, "Not found.");
  }
  {
    test::LoopbackConnection post(port_);
    // Path and state are right here, so the method alone causes the 404. The two declared body
    // bytes are sent along, which leaves nothing to wait for.
    post.send(fmt::format("POST {} HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", good_callback()));
    EXPECT_EQ(test::parse_reply(post.read_to_end()).status, 404);
  }
  {
    test::LoopbackConnection silent(port_);
    silent.send("");
  } // opened and closed without a byte
  // The path test is a prefix test.
  EXPECT_EQ(test::http_get(port_, fmt::format("/oauth/google/callbackXYZ?state={}&code=c", kState))
                .status,
            200);
  expect_success(result(), "c");
}

TEST_F(SignInListener, APartialHeadIsDroppedWithoutAnswerAfterTheReadTimeOut) {
  start();
  test::LoopbackConnection partial(port_);
  // The blank line that ends the head is held back, so there is no complete request to answer even
  // though its first line holds a valid callback.
  partial.send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n", good_callback()));
  // Five more readings of the clock show that the wait kept running after the bytes were sent, so
  // the silence checked next is not just a slow thread.
  ASSERT_TRUE(clock_.wait_for_more_reads(5));
  EXPECT_FALSE(partial.has_answer_or_closed());
  clock_.advance(2s);
  EXPECT_EQ(partial.read_to_end(), "");

  EXPECT_EQ(test::http_get(port_, good_callback()).status, 200);
  expect_success(result());
}

TEST_F(SignInListener, ADeclaredBodyIsAwaitedUntilTheReadTimesOut) {
  start();
  test::LoopbackConnection slow(port_);
  // The header name matches in any letter case and +10 is read as 10, so seven of the ten body
  // bytes are still outstanding.
  slow.send(fmt::format("GET {} HTTP/1.1\r\ncontent-LENGTH: +10\r\n\r\nabc", good_callback()));
  ASSERT_TRUE(clock_.wait_for_more_reads(5));
  clock_.advance(1s);
  ASSERT_TRUE(clock_.wait_for_more_reads(5));
  EXPECT_FALSE(slow.has_answer_or_closed()) << "answered before the body or the time-out";
  // With this the client has been silent for 2 s. Unlike a partial head, which is dropped, a
  // complete head is still answered when its body never arrives.
  clock_.advance(1s);
  EXPECT_EQ(test::parse_reply(slow.read_to_end()).status, 200);
  expect_success(result());
}

TEST_F(SignInListener, AHeaderNameWithASpaceDeclaresNoBody) {
  start();
  test::LoopbackConnection quick(port_);
  // The blank before the colon makes this a different name, so the declared length stays 0 and the
  // request is answered at once.
  quick.send(fmt::format("GET {} HTTP/1.1\r\nContent-Length : 10\r\n\r\n", good_callback()));
  EXPECT_EQ(test::parse_reply(quick.read_to_end()).status, 200); // no time had to pass
  expect_success(result());
}

TEST_F(SignInListener, ATricklingClientIsCutWhenItsReadingBudgetIsSpent) {
  start();
  test::LoopbackConnection trickle(port_);
  // A request line in time, then headers that never end.
  ASSERT_TRUE(trickle.send(fmt::format("GET {} HTTP/1.1\r\n", good_callback())));
  // Sent one character per second without a line end. The text has 34 characters, so a budget of
  // up to 34 s finds a byte for every second.
  const std::string headers = "X-Slow: abcdefghijklmnopqrstuvwxyz";
  const auto budget_seconds = static_cast<std::size_t>(kConnectionReadBudget.count());
  for (std::size_t second = 1; second <= budget_seconds; ++second) {
    ASSERT_TRUE(trickle.send(headers.substr(second - 1, 1)));
    ASSERT_TRUE(clock_.wait_for_more_reads(5));
    // Checked before each advance, so a cut that comes even one second early fails and names the
    // second. After the last advance the budget is spent and the connection must be closed without
    // an answer.
    EXPECT_FALSE(trickle.has_answer_or_closed()) << "cut after " << second - 1 << " s";
    clock_.advance(1s); // never 2 s without a byte: only the budget can end this
  }
  EXPECT_EQ(trickle.read_to_end(), "");
  EXPECT_EQ(test::http_get(port_, good_callback()).status, 200);
  expect_success(result());
}

TEST_F(SignInListener, HostileConnectionsDoNotHoldUpTheBrowser) {
  start();
  const std::string request = fmt::format("GET {} HTTP/1.1\r\n\r\n", good_callback());
  std::vector<std::unique_ptr<test::LoopbackConnection>> tricklers;
  for (int i = 0; i < 40; ++i) {
    tricklers.push_back(std::make_unique<test::LoopbackConnection>(port_));
  }
  for (std::size_t second = 0; second < 3; ++second) {
    for (const auto& trickler : tricklers) {
      // The rounds send G, E and T, so all forty clients look like the start of a genuine request.
      // Three steps of 500 ms make 1.5 s on the clock.
      ASSERT_TRUE(trickler->send(request.substr(second, 1)));
    }
    ASSERT_TRUE(clock_.wait_for_more_reads(5));
    clock_.advance(500ms); // within their time for a request line
  }
  test::LoopbackConnection oversize(port_);
  // No line end ever comes, so size alone has to bring the refusal: 200 KiB are answered with 431
  // while the clock stands still.
  ASSERT_TRUE(oversize.send("GET /" + std::string(200 * 1024, 'a')));
  EXPECT_EQ(test::parse_reply(oversize.read_to_end()).status, 431);
  {
    test::LoopbackConnection reset(port_);
    reset.send("GET /oauth/google/callback?state=");
    // Gives the wait time to take in the half request line, so that the reset hits a connection it
    // is already reading.
    ASSERT_TRUE(clock_.wait_for_more_reads(5));
    reset.reset();
  }

  // The clock stands still from here on: no time-out or budget clears the way for the browser.
  EXPECT_EQ(test::http_get(port_, good_callback()).status, 200);
  expect_success(result());
  EXPECT_EQ(receipt_->outcome(), BrowserOutcome::Callback);
  for (const auto& trickler : tricklers) {
    EXPECT_EQ(trickler->read_to_end(), "") << "closed with the wait, without an answer";
  }
}

TEST_F(SignInListener, ConnectionsOverTheCapGiveWayToNewOnesOnceTheirGraceIsOver) {
  start();
  std::vector<std::unique_ptr<test::LoopbackConnection>> silent;
  // These clients never send a byte and take up every slot, so the browser that follows is one
  // connection over the cap.
  for (std::size_t i = 0; i < kMaxOpenConnections; ++i) {
    silent.push_back(std::make_unique<test::LoopbackConnection>(port_));
  }
  ASSERT_TRUE(clock_.wait_for_more_reads(10));
  test::LoopbackConnection browser(port_);
  browser.send(fmt::format("GET {} HTTP/1.1\r\n\r\n", good_callback()));
  // Passes enough to accept, read and answer it, were it let in.
  ASSERT_TRUE(clock_.wait_for_more_reads(10));
  EXPECT_FALSE(browser.has_answer_or_closed()) << "more connections open than the cap";
  // Well before any time-out, the oldest makes room.
  clock_.advance(kEvictionGrace);
  EXPECT_EQ(test::parse_reply(browser.read_to_end()).status, 200);
  expect_success(result());
  EXPECT_EQ(silent.front()->read_to_end(), "");
}

TEST_F(SignInListener, ARequestLineThatIsLateIsDroppedEvenWhileBytesKeepComing) {
  start();
  test::LoopbackConnection slow(port_);
  for (const char* piece : {"G", "E"}) {
    ASSERT_TRUE(slow.send(piece));
    ASSERT_TRUE(clock_.wait_for_more_reads(5));
    EXPECT_FALSE(slow.has_answer_or_closed());
    // Two rounds of half the deadline add up to the whole of it, and the line is still unfinished
    // at GE. The connection is then closed although its last byte is recent.
    clock_.advance(kRequestLineDeadline / 2); // a byte each second: no read time-out
  }
  EXPECT_EQ(slow.read_to_end(), "");
  EXPECT_EQ(test::http_get(port_, good_callback()).status, 200);
  expect_success(result());
}

// One client of a crowd: connects without failing the test when the listener is already gone
// (the wait ends, and closes it, as soon as the browser's callback is served).
class CrowdClient {
public:
  explicit CrowdClient(std::uint16_t port) : port_(port) { reconnect(); }
  ~CrowdClient() { drop(); }
  // The object owns its descriptor; a copy would close the same number a second time, by when it
  // might belong to another connection.
  CrowdClient(const CrowdClient&) = delete;
  CrowdClient& operator=(const CrowdClient&) = delete;

  // One byte; a client that was dropped (or answered) connects again at once instead.
  void trickle() {
    pollfd ready{fd_, POLLIN, 0};
    // Nothing blocks here, as poll has a zero time-out. A readable socket means an answer or a
    // close, and either way the slot is lost. MSG_NOSIGNAL turns a write to a closed connection
    // into an error instead of a SIGPIPE that would kill the test program.
    if (fd_ < 0 || ::poll(&ready, 1, 0) > 0 || ::send(fd_, "G", 1, MSG_NOSIGNAL) != 1) {
      reconnect();
      if (fd_ >= 0) {
        (void)::send(fd_, "G", 1, MSG_NOSIGNAL);
      }
    }
  }

private:
  void drop() {
    if (fd_ >= 0) {
      ::close(fd_);
      // Marks the descriptor as gone, so that dropping twice is harmless and the next trickle()
      // knows it has to connect.
      fd_ = -1;
    }
  }
  void reconnect() {
    drop();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    // A refused connection is not a test failure: the client is left without a descriptor and
    // tries again on its next turn.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      drop();
    }
  }

  std::uint16_t port_;
  int fd_ = -1;
};

// Far more clients than slots, each trickling a byte now and then and connecting again at
// once whenever it is dropped: the browser's callback still gets through within seconds.
TEST_F(SignInListener, ACrowdThatKeepsReconnectingDoesNotKeepTheBrowserOut) {
  constexpr std::size_t kCrowd = 300;
  start();
  std::vector<std::unique_ptr<CrowdClient>> crowd;
  for (std::size_t i = 0; i < kCrowd; ++i) {
    crowd.push_back(std::make_unique<CrowdClient>(port_));
  }
  const auto trickle_round = [&] {
    for (auto& client : crowd) {
      client->trickle();
    }
  };
  // Four rounds of 500 ms put 2 s on the clock, so the crowd is already well established when the
  // browser connects.
  for (int round = 0; round < 4; ++round) {
    trickle_round();
    ASSERT_TRUE(clock_.wait_for_more_reads(5));
    clock_.advance(500ms);
  }
  test::LoopbackConnection browser(port_);
  ASSERT_TRUE(browser.send(fmt::format("GET {} HTTP/1.1\r\n\r\n", good_callback())));
  // A byte every 1.5 s from each of them, in steps of half a second; 20 s at most.
  const auto ended = [this] { return waiting_.wait_for(0s) == std::future_status::ready; };
  // Stops early once the wait has ended, because from then on nobody reads the clock and waiting
  // for more readings would fail.
  for (int step = 0; step < 40 && !ended(); ++step) {
    if (step % 3 == 0) {
      trickle_round();
    }
    // The wait reads the clock on every pass until the browser's callback ends it.
    ASSERT_TRUE(clock_.wait_for_more_reads(5) || ended());
    clock_.advance(500ms);
  }
  EXPECT_EQ(test::parse_reply(browser.read_to_end()).status, 200);
  expect_success(result());
}

TEST_F(SignInListener, TheDeadlineEndsTheWaitAsTimedOut) {
  start();
  // 179.9 s plus the 100 ms below make 180 s, the deadline counted from the wait's first reading
  // of the clock. The request in between shows that it is still serving just before.
  clock_.advance(179'900ms);
  EXPECT_EQ(test::http_get(port_, "/").status, 404); // still waiting
  clock_.advance(100ms);
  const CallbackResult ended = result();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error(), "Google sign-in timed out. Please try again.");
  EXPECT_EQ(receipt_->outcome(), BrowserOutcome::Deadline);
  // The message is passed through as given, while the reason timed_out is derived from the outcome
  // in the receipt.
  EXPECT_EQ(sign_in_error("x", receipt_.get()), (SignInCommandError{"x", false, "timed_out"}));
}

TEST_F(SignInListener, TheDeadlineIsSeenWhileAClientIsStillSending) {
  start();
  clock_.advance(179s);
  test::LoopbackConnection slow(port_);
  // The request line breaks off inside the path, so the wait has an unfinished client on its hands
  // when 179 s turn into 180 s.
  slow.send("GET /oauth/google/call");
  ASSERT_TRUE(clock_.wait_for_more_reads(5));
  // One second of reading: neither the read time-out nor the budget has passed, the deadline has.
  clock_.advance(1s);
  const CallbackResult ended = result();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error(), "Google sign-in timed out. Please try again.");
  EXPECT_EQ(receipt_->outcome(), BrowserOutcome::Deadline);
}

TEST_F(SignInListener, TheCancelFlagEndsTheWaitEvenWhileAClientIsSending) {
  start();
  test::LoopbackConnection slow(port_);
  slow.send("GET /oauth/google/call");
  test::LoopbackConnection body_pending(port_);
  // Its head is complete and valid, and only the five body bytes are missing. The cancel still
  // wins: this client gets no success page and its callback is not used.
  body_pending.send(fmt::format("GET {} HTTP/1.1\r\nContent-Length: 5\r\n\r\n", good_callback()));
  ASSERT_TRUE(clock_.wait_for_more_reads(5));
  cancel_->store(true); // the clock stands still: only the flag can end the read
  const CallbackResult ended = result();
  // A cancel is not an error. The result is ok but holds no query, and the receipt stays empty.
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_FALSE(ended->has_value());
  EXPECT_FALSE(receipt_->outcome().has_value());
  EXPECT_EQ(slow.read_to_end(), "") << "a cancelled wait sends nothing";
  EXPECT_EQ(body_pending.read_to_end(), "");
  EXPECT_FALSE(can_connect(port_));
}

TEST_F(SignInListener, ACredentialSurvivesAResultPageThatCannotBeWritten) {
  test::LogCapture log;
  // The socket has to listen before the wait starts, so that the client below can connect, send
  // and reset while its connection is still queued.
  bind();
  {
    // The browser sends the callback and goes away before the listener even accepts it.
    test::LoopbackConnection gone(port_);
    gone.send(fmt::format("GET {} HTTP/1.1\r\n\r\n", good_callback("code=the-code")));
    gone.reset();
  }
  start();
  // The callback was read although its sender is gone. The failed write costs one log line, not
  // the sign-in.
  expect_success(result(), "the-code");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with("[account] Failed to write the sign-in callback response: "))
      << lines[0];
  EXPECT_EQ(lines[0].find("the-code"), std::string::npos);
}

// A request whose head is `head_bytes` long (without the blank line) and that declares
// `body_bytes`; the body itself is sent only when `send_body`.
std::string padded_request(std::size_t head_bytes, std::size_t body_bytes, bool send_body) {
  std::string head =
      fmt::format("GET /elsewhere HTTP/1.1\r\nContent-Length: {}\r\nX-Pad: ", body_bytes);
  // Were the fixed part longer than the size asked for, the unsigned subtraction below would wrap
  // round to a huge padding length.
  EXPECT_LE(head.size(), head_bytes);
  head.append(head_bytes - head.size(), 'p');
  return head + "\r\n\r\n" + (send_body ? std::string(body_bytes, 'b') : std::string());
}

TEST_F(SignInListener, RejectedRequestsAreAnsweredAndTheWaitGoesOn) {
  // What remains of the total limit after the largest head and the four bytes of the blank line,
  // \r\n\r\n.
  constexpr std::size_t kLargestBody = kMaxCallbackBytes - kMaxHeadBytes - 4;
  struct Case {
    const char* name;
    std::string request;
    int status;
    const char* body;
  };
  // Sizes are tried at the limit and one byte over it. Too long a head gives 431 and too long a
  // declared body 413, even when none of that body is sent. At exactly the limit the request is
  // accepted and gets the usual 404, since its path is not the callback's.
  const Case cases[] = {
      {"no request line", "\r\n\r\n", 400, "The sign-in callback is missing a request line."},
      {"200 KiB request line", "GET /" + std::string(200 * 1024, 'a'), 431,
       "The sign-in callback is too large."},
      {"head one byte too long", padded_request(kMaxHeadBytes + 1, 0, false), 431,
       "The sign-in callback is too large."},
      {"head of the largest size", padded_request(kMaxHeadBytes, 0, false), 404, "Not found."},
      {"declared body one byte too long", padded_request(kMaxHeadBytes, kLargestBody + 1, false),
       413, "The sign-in callback is too large."},
      {"too long a body, sent anyway", padded_request(kMaxHeadBytes, kLargestBody + 1, true), 413,
       "The sign-in callback is too large."},
      {"body of the largest size", padded_request(kMaxHeadBytes, kLargestBody, true), 404,
       "Not found."},
  };
  start();
  for (const Case& c : cases) {
    test::LoopbackConnection connection(port_);
    ASSERT_TRUE(connection.send(c.request)) << c.name;
    const test::HttpReply reply = test::parse_reply(connection.read_to_end());
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
  EXPECT_FALSE(receipt_->outcome().has_value());
  EXPECT_EQ(test::http_get(port_, good_callback()).status, 200);
  expect_success(result());
}

struct OneCallback {
  // Starts as an error, so a wait that never ran cannot pass for a success.
  CallbackResult result = core::err(std::string("not run"));
  test::HttpReply reply;
  std::optional<BrowserOutcome> outcome;
};

// A whole wait that gets one callback with the right state and `query`.
OneCallback run_one(const CallbackProvider& provider, std::string language,
                    std::string_view query) {
  test::ObservedClock clock;
  auto listener = bind_loopback_listener();
  EXPECT_TRUE(listener.ok());
  // Read before the thread starts, because the thread moves the socket out of the same listener
  // object.
  const std::uint16_t port = listener->port;
  auto receipt = std::make_shared<SignInBrowserReceipt>();
  auto waiting = std::async(std::launch::async, [&] {
    return wait_for_oauth_callback(provider,
                                   CallbackWait{std::move(listener->socket), std::string(kState),
                                                std::make_shared<std::atomic<bool>>(false),
                                                std::move(language), receipt, &clock});
  });
  OneCallback one;
  one.reply =
      test::http_get(port, fmt::format("{}?state={}&{}", provider.callback_path, kState, query));
  // The thread uses this function's locals by reference, so it must have finished before they go
  // out of scope; the receipt is also read only after that.
  one.result = waiting.get();
  one.outcome = receipt->outcome();
  return one;
}

TEST(SignInListenerCallbacks, RefusalsAndMissingCredentialsEndTheWaitWithTheirTexts) {
  struct Case {
    const CallbackProvider& provider;
    const char* language;
    const char* query;
    const char* text;    // what the wait ends with
    const char* on_page; // what the page shows, escaped
    std::optional<BrowserOutcome> outcome;
  };
  // Longer than the texts allow: of these 400 characters 300 are kept, both in the error and on
  // the page.
  const std::string long_error(400, 'e');
  const std::string long_query = "error=" + long_error;
  const std::string long_text = "Google refused sign-in: " + std::string(300, 'e');
  // The same refusal can count differently: user_cancelled_authorize is a user's cancel for Apple
  // but an ordinary callback for Facebook. An error description is added for Facebook, ignored for
  // Apple, and adds nothing when empty. Refusals are translated in both places, whereas a missing
  // credential is translated on the page and stays English in the error.
  const Case cases[] = {
      {kGoogleCallback, "en", "error=access_denied", "Google refused sign-in: access_denied",
       "Google refused sign-in: access_denied", BrowserOutcome::UserCancel},
      {kGoogleCallback, "ja", "error=access_denied&error_description=",
       "Googleでのログインが拒否されました：access_denied",
       "Googleでのログインが拒否されました：access_denied", BrowserOutcome::UserCancel},
      {kFacebookCallback, "en", "error=server_error&error_description=%3Cb%3Eno%3C%2Fb%3E+now",
       "Facebook refused sign-in: server_error <b>no</b> now",
       "Facebook refused sign-in: server_error &lt;b&gt;no&lt;/b&gt; now",
       BrowserOutcome::Callback},
      {kAppleCallback, "en", "error=user_cancelled_authorize&error_description=ignored",
       "Apple refused sign-in: user_cancelled_authorize",
       "Apple refused sign-in: user_cancelled_authorize", BrowserOutcome::UserCancel},
      {kFacebookCallback, "en", "error=user_cancelled_authorize",
       "Facebook refused sign-in: user_cancelled_authorize",
       "Facebook refused sign-in: user_cancelled_authorize", BrowserOutcome::Callback},
      {kGoogleCallback, "en", long_query.c_str(), long_text.c_str(), long_text.c_str(),
       BrowserOutcome::Callback},
      {kGoogleCallback, "en", "code=", "The Google sign-in callback is missing code.",
       "The Google sign-in callback is missing code.", BrowserOutcome::Callback},
      {kAppleCallback, "ko", "user=x", "The Apple sign-in callback is missing id_token.",
       "Apple 로그인에 필요한 id_token이 전달되지 않았어요.", BrowserOutcome::Callback},
      {kFacebookCallback, "en", "", "The Facebook callback is missing a credential.",
       "The Facebook callback is missing a credential.", BrowserOutcome::Callback},
  };
  for (const Case& c : cases) {
    const OneCallback one = run_one(c.provider, c.language, c.query);
    ASSERT_FALSE(one.result.ok()) << c.query;
    EXPECT_EQ(one.result.error(), c.text) << c.query;
    EXPECT_EQ(one.reply.status, 400) << c.query;
    // Searching with the surrounding tags pins down the whole message, so text left over after a
    // cut or an unescaped character would fail.
    EXPECT_NE(one.reply.body.find(std::string("<div class=\"msg\">") + c.on_page + "</div>"),
              std::string::npos)
        << c.query;
    EXPECT_EQ(one.outcome, c.outcome) << c.query;
  }
}

TEST(SignInListenerCallbacks, ProviderSuccessValues) {
  const OneCallback apple = run_one(kAppleCallback, "en", "id_token=tok&user=%7B%22name%22%3A1%7D");
  ASSERT_TRUE(apple.result.ok()) << apple.result.error();
  EXPECT_EQ(apple.reply.status, 200);
  // The first star opens the result and the second the optional inside it, leaving the query with
  // its values still encoded until query_value() decodes them.
  EXPECT_EQ(query_value(**apple.result, "user"), "{\"name\":1}");
  const OneCallback facebook = run_one(kFacebookCallback, "en", "access_token=fb+tok");
  ASSERT_TRUE(facebook.result.ok()) << facebook.result.error();
  EXPECT_EQ(query_value(**facebook.result, "access_token"), "fb tok");
}

TEST(SignInRequestParsing, TheFirstValidContentLengthCounts) {
  // Values that are not plain numbers are skipped and the search goes on, so -1 and a lone + give
  // way to 3. The largest 64-bit value is accepted, but one more overflows and gives way to 4. A
  // blank before the name or the colon spoils the match, while a bare \n is enough to end a line.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"GET / HTTP/1.1\r\nContent-Length: 10", 10},
      {"GET / HTTP/1.1\r\ncontent-length:+7\r\nContent-Length: 9", 7},
      {"GET / HTTP/1.1\r\nContent-Length\t: 5", 0},
      {"GET / HTTP/1.1\r\n Content-Length: 5", 0},
      {"GET / HTTP/1.1\nContent-Length:  12  \r", 12},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\nContent-Length: +\r\nContent-Length: 3", 3},
      {"GET / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\nContent-Length: 4", 4},
      {"GET / HTTP/1.1\r\nContent-Length: 18446744073709551615", 18446744073709551615ULL},
      {"GET / HTTP/1.1\r\nContent-Length: 1 2", 0},
      {"GET / HTTP/1.1\r\nX-Content-Length: 8", 0},
  };
  for (const auto& [head, length] : cases) {
    EXPECT_EQ(declared_body_length(head), length) << head;
  }
}

TEST(SignInRequestParsing, RequestLines) {
  auto parse = [](std::string_view bytes) { return parse_http_request(bytes); };
  // Parsing has three results: a request, nullopt while the blank line is still missing, and an
  // error. Runs of blanks and tabs separate the parts, and the protocol version is not kept.
  EXPECT_EQ(*parse("GET  /a?b\tHTTP/1.1\r\nHost: x\r\n\r\n"),
            (std::optional<CallbackRequest>{{"GET", "/a?b"}}));
  EXPECT_EQ(*parse("GET\r\n\r\n"), (std::optional<CallbackRequest>{{"GET", ""}}));
  // The line holds only blanks, counting the no-break space, yet it is not empty, so it gives a
  // request with empty parts and no error.
  EXPECT_EQ(*parse(" \u00a0\r\n\r\n"), (std::optional<CallbackRequest>{{"", ""}}));
  EXPECT_EQ(*parse("GET / HTTP/1.1\r\n"), std::nullopt);
  EXPECT_EQ(*parse("abc"), std::nullopt);
  // Here the head ends before any line has begun, and the request that follows the blank line does
  // not make up for it.
  const auto empty_head = parse("\r\n\r\nGET / HTTP/1.1");
  ASSERT_FALSE(empty_head.ok());
  EXPECT_EQ(empty_head.error(), "The sign-in callback is missing a request line.");
}

} // namespace
} // namespace zorlan::auth
