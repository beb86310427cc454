/*
 * Plays the browser in sign-in tests and reads the addresses it was given. open_url records an
 * address and, if a visit is set, runs it on a new thread; join, also called by the destructor,
 * collects those threads. The mutex guards the fields, and the visits run without it. The free
 * functions take a query apart through query_pairs.
 */
#include "support/fake_browser.h"

#include <charconv>
#include <cstdint>

namespace zorlan::test {
namespace {

std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // %2F becomes the byte 0x2F, a slash. A percent sign without two characters after it is
      // copied as it stands.
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view url) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) {
    return pairs;
  }
  std::string_view rest = url.substr(question + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    // Split before decoding, so an encoded & or = stays part of its key or value.
    const std::string_view piece = rest.substr(0, rest.find('&'));
    const std::size_t equals = piece.find('=');
    pairs.emplace_back(decode(piece.substr(0, equals)),
                       equals == std::string_view::npos ? "" : decode(piece.substr(equals + 1)));
    // For a=1&b the first piece has 3 of 5 characters, so rest goes on at index 4; the last piece
    // fills rest and ends the loop.
    rest = piece.size() == rest.size() ? std::string_view() : rest.substr(piece.size() + 1);
  }
  return pairs;
}

} // namespace

void FakeBrowser::on_open(Visit visit) {
  std::lock_guard lock(mutex_);
  visit_ = std::move(visit);
}

void FakeBrowser::fail_with(std::string error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

core::Status FakeBrowser::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  if (failure_) {
    return core::err(*failure_);
  }
  opened_.emplace_back(url);
  opened_changed_.notify_all();
  if (visit_) {
    // The thread gets its own copies: url is only a view, and visit_ may be replaced meanwhile.
    visits_.emplace_back([visit = visit_, address = std::string(url)] { visit(address); });
  }
  return {};
}

std::vector<std::string> FakeBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

bool FakeBrowser::wait_for_opened(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return opened_changed_.wait_for(lock, limit, [&] { return opened_.size() >= count; });
}

void FakeBrowser::join() {
  std::vector<std::thread> visits;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it, so a visit can still call opened or
    // open_url.
    visits.swap(visits_);
  }
  for (std::thread& visit : visits) {
    visit.join();
  }
}

std::string url_query_value(std::string_view url, std::string_view key) {
  for (const auto& [k, v] : query_pairs(url)) {
    // The first of repeated keys wins.
    if (k == key) {
      return v;
    }
  }
  return {};
}

std::vector<std::string> url_query_keys(std::string_view url) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : query_pairs(url)) {
    keys.push_back(k);
  }
  return keys;
}

std::uint16_t callback_port(std::string_view url) {
  std::string port = url_query_value(url, "loopback_port");
  if (port.empty()) {
    const std::string redirect = url_query_value(url, "redirect_uri"); // http://127.0.0.1:N/...
    // Index 7 is just past the scheme, so its colon at 4 is skipped. With the port's colon at 16
    // and the slash at 21, 21 - 16 - 1 = 4 digits are taken.
    const std::size_t colon = redirect.find(':', 7);
    port = redirect.substr(colon + 1, redirect.find('/', colon) - colon - 1);
  }
  std::uint16_t value = 0;
  // Text that is no number, or one above 65535, leaves value at 0.
  std::from_chars(port.data(), port.data() + port.size(), value);
  return value;
}

} // namespace zorlan::test
