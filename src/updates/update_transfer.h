#pragma once

// One streamed GET for the updater: the head is judged before any byte of the body is kept,
// the body arrives chunk by chunk, and only https is reached (plain http only to loopback in
// a development or test build), with no credentials in the address and redirects only to
// https. Blocks the calling thread: run it on the blocking pool.

#include "core/http_client.h"
#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::updates {

inline constexpr std::uint64_t kDefaultPayloadLimit = 512ULL * 1024 * 1024;

struct TransferOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{30'000};
  // The longest wait without data.
  std::chrono::milliseconds stall_timeout{60'000};
  // The whole request, body included.
  std::chrono::milliseconds total_timeout{1'200'000};
  // Plain http to 127.0.0.1, ::1 or localhost; never in a production build.
  bool allow_loopback_http = false;
  // No proxy at all, not even the environment's.
  bool no_proxy = false;
  std::optional<std::string> proxy;
  int max_redirects = 5;
};

struct TransferHead {
  int status = 0;
  std::vector<core::HttpHeader> headers;
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class TransferFailureKind : std::uint8_t {
  TimedOut, // connecting, waiting for data, or the whole request
  Network,  // not sent, no connection (name, TLS), the body broken off
  Other,    // an unusable address, a refused redirect, and the like: `text` says which
};

struct TransferFailure {
  TransferFailureKind kind = TransferFailureKind::Other;
  std::string text;
};

// The receiver decides: returning false from either callback ends the transfer at once
// without a failure of its own (the receiver keeps its reason).
struct TransferReceiver {
  std::function<bool(const TransferHead&)> on_head;
  std::function<bool(std::string_view)> on_chunk;
};

// Why `url` may not be fetched, or nothing.
std::optional<std::string> refuse_update_url(const TransferOptions& options,
                                             std::string_view url);

// GETs `url` with `headers` in order. Redirects are followed by hand, each target checked;
// the receiver sees only the final answer.
core::Result<void, TransferFailure> fetch(const TransferOptions& options, std::string_view url,
                                          const std::vector<core::HttpHeader>& headers,
                                          const TransferReceiver& receiver);

// The updater's text for a transfer failure: "Operation timed out", "Network request failed",
// or the failure's own text.
std::string network_error(const TransferFailure& failure);

} // namespace zorlan::updates
