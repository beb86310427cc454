/*
 * Collects one HTTP request from chunks of varying size and reads the method and target from its
 * first line. RequestReader::add buffers bytes until the blank line arrives, checks the head
 * against its limit, asks declared_body_length how much body follows and from then on only counts
 * that body down. Once the state leaves Reading, later chunks change nothing. request() hands the
 * kept head to parse_http_request, which searches for the blank line again, so head_ has to keep
 * it.
 */
#include "auth/http_request.h"

#include "core/text.h"
#include "core/utf8_text.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zorlan::auth {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The words of `line`, split at runs of Unicode white space (`line` is valid UTF-8).
std::vector<std::string_view> split_white_space(std::string_view line) {
  // The words are views into `line`, so the text behind it must outlive them.
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  std::size_t i = 0;
  while (i < line.size()) {
    const auto [c, length] = core::utf8::scalar_at(line, i);
    if (core::is_white_space(c)) {
      if (word_start != std::string_view::npos) {
        words.push_back(line.substr(word_start, i - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += length;
  }
  if (word_start != std::string_view::npos) {
    words.push_back(line.substr(word_start));
  }
  return words;
}

// Accepts decimal digits after at most one leading plus: "+12" gives 12, while "+", "12a" and an
// empty value give nullopt.
std::optional<std::uint64_t> parse_length(std::string_view value) {
  if (value.starts_with('+')) {
    value.remove_prefix(1);
  }
  if (value.empty()) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. With n = 1844674407370955161 a next digit of 5
    // still fits exactly, and a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    n = n * 10 + digit;
  }
  return n;
}

} // namespace

std::uint64_t declared_body_length(std::string_view head) {
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    head = newline == std::string_view::npos ? std::string_view() : head.substr(newline + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        core::ascii_lowercase(line.substr(0, colon)) != "content-length") {
      continue;
    }
    // An unreadable value does not end the search: "Content-Length: x" followed by
    // "Content-Length: 5" gives 5.
    if (auto length = parse_length(core::trim_white_space(line.substr(colon + 1)))) {
      return *length;
    }
  }
  return 0;
}

core::Result<std::optional<CallbackRequest>> parse_http_request(std::string_view bytes) {
  const std::size_t head_end = bytes.size() < 4 ? std::string_view::npos : bytes.find(kHeadEnd);
  if (head_end == std::string_view::npos) {
    return std::optional<CallbackRequest>();
  }
  // Replacing invalid sequences gives split_white_space the valid UTF-8 it relies on. `line` and
  // `words` point into this string, so the request copies its two words out.
  const std::string head = core::utf8_lossy(bytes.substr(0, head_end));
  if (head.empty()) {
    return core::err("The sign-in callback is missing a request line.");
  }
  std::string_view line = std::string_view(head).substr(0, head.find('\n'));
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  const auto words = split_white_space(line);
  CallbackRequest request;
  if (!words.empty()) {
    request.method = std::string(words[0]);
  }
  if (words.size() > 1) {
    request.target = std::string(words[1]);
  }
  return std::optional(std::move(request));
}

RequestReader::State RequestReader::add(std::string_view bytes) {
  if (state_ != State::Reading || bytes.empty()) {
    return state_;
  }
  received_any_ = true;
  if (head_complete_) {
    // The minimum keeps the unsigned counter from wrapping when more bytes arrive than were
    // declared; the surplus is ignored.
    body_left_ -= std::min<std::uint64_t>(body_left_, bytes.size());
    if (body_left_ == 0) {
      state_ = State::Complete;
    }
    return state_;
  }
  // The blank line may straddle the previous chunk and this one.
  const std::size_t search_from = head_.size() < 3 ? 0 : head_.size() - 3;
  head_.append(bytes);
  const std::size_t head_end = head_.find(kHeadEnd, search_from);
  if (head_end == std::string::npos) {
    // A blank line still to come starts at the earliest three bytes before the end.
    if (head_.size() > kMaxHeadBytes + 3) {
      state_ = State::HeadTooLarge;
    }
    return state_;
  }
  // One large chunk can bring an overlong head together with its blank line, which the check above
  // does not see.
  if (head_end > kMaxHeadBytes) {
    state_ = State::HeadTooLarge;
    return state_;
  }
  head_complete_ = true;
  const std::size_t head_length = head_end + kHeadEnd.size();
  const std::uint64_t body = declared_body_length(std::string_view(head_).substr(0, head_end));
  // head_length is at most 8192 + 4 here, so the subtraction cannot wrap. head_complete_ is
  // already set, so request() still works after BodyTooLarge, unlike after HeadTooLarge.
  if (body > kMaxCallbackBytes - head_length) {
    state_ = State::BodyTooLarge;
    return state_;
  }
  const std::size_t body_arrived = head_.size() - head_length;
  // Drops body bytes that came with the head but keeps the blank line. With 10 bytes declared and
  // 4 already here, body_left_ becomes 6.
  head_.resize(head_length);
  body_left_ = body - std::min<std::uint64_t>(body, body_arrived);
  if (body_left_ == 0) {
    state_ = State::Complete;
  }
  return state_;
}

core::Result<std::optional<CallbackRequest>> RequestReader::request() const {
  if (!head_complete_) {
    return std::optional<CallbackRequest>();
  }
  return parse_http_request(head_);
}

} // namespace zorlan::auth
