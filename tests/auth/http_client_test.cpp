/*
 * Runs the HTTP client against a small loopback server that records each request and replies with
 * whatever the test's handler returns. Where the request itself matters, the server's record is
 * checked as well as the response or error handed back. The last two tests need no server: they
 * call the body decoding, form encoding and status text functions directly.
 */
#include "core/http_client.h"
#include "support/loopback_http.h"

#include <gtest/gtest.h>

namespace zorlan::core {
namespace {
using namespace std::chrono_literals;

HttpClient client(HttpClientOptions options = {}) {
  auto created = HttpClient::create(options);
  EXPECT_TRUE(created.ok());
  return std::move(created).value();
}

TEST(HttpClient, GetReturnsStatusHeadersAndBody) {
  test::LoopbackHttpServer server([](const test::RecordedRequest&) {
    return test::raw_response(418, "Teapot", "short and stout",
                              "X-One: 1\r\nx-two:   two words  \r\nX-One: again\r\n");
  });
  auto response = client().get(server.url("/path?q=1"));
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 418);
  EXPECT_EQ(response->body, "short and stout");
  // X-One arrives twice and x-two carries padding, so these lookups show that letter case is
  // ignored, the first of two equal names counts and outer blanks are trimmed.
  EXPECT_EQ(response->header("x-one"), "1");
  EXPECT_EQ(response->header("X-TWO"), "two words");
  EXPECT_EQ(response->header("missing"), std::nullopt);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/path?q=1");
}

TEST(HttpClient, PostFormSendsTheFieldsInOrderEncoded) {
  test::LoopbackHttpServer server(
      [](const test::RecordedRequest&) { return test::raw_response(200, "OK", "{}"); });
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"b key", "a&b=c"}, {"a", "ü/~*-._"}, {"empty", ""}};
  auto response = client().post_form(server.url("/token"), fields);
  ASSERT_TRUE(response.ok()) << response.error();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  // The space becomes a plus, ü is two bytes in UTF-8 and so gives %C3%BC, and an empty value
  // keeps its equals sign.
  EXPECT_EQ(requests[0].body, "b+key=a%26b%3Dc&a=%C3%BC%2F%7E*-._&empty=");
  EXPECT_NE(requests[0].head.find("Content-Type: application/x-www-form-urlencoded"),
            std::string::npos);
  EXPECT_EQ(requests[0].head.find("Expect:"), std::string::npos);
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhenAskedFor) {
  test::LoopbackHttpServer server([](const test::RecordedRequest& request) {
    return request.target == "/from" ? test::raw_response(302, "Found", "", "Location: /to\r\n")
                                     : test::raw_response(200, "OK", "arrived");
  });
  auto plain = client().get(server.url("/from"));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->status, 302);
  EXPECT_EQ(server.requests().size(), 1U);

  auto followed = client({.follow_redirects = true}).get(server.url("/from"));
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "arrived");
  // One request came from the plain client and two from the following one, /from and then /to,
  // which makes three.
  EXPECT_EQ(server.requests().size(), 3U);
}

TEST(HttpClient, TimeOutsAndRefusedConnectionsAreErrors) {
  // A handler that returns nullopt leaves the request unanswered, so the client's own 200 ms limit
  // has to end the call.
  test::LoopbackHttpServer silent([](const test::RecordedRequest&) { return std::nullopt; });
  auto timed_out = client({.timeout = 200ms}).get(silent.url("/"));
  ASSERT_FALSE(timed_out.ok());
  EXPECT_FALSE(timed_out.error().empty());

  std::uint16_t closed_port = 0;
  {
    // This server exists just to be given a port; once the block ends it no longer listens there,
    // and a connection is refused.
    test::LoopbackHttpServer gone([](const test::RecordedRequest&) { return std::nullopt; });
    closed_port = gone.port();
  }
  auto refused = client().get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());

  EXPECT_FALSE(client().get("file:///etc/hostname").ok()) << "only http and https";
}

TEST(HttpClient, BodyTextHonoursMarksAndCharsets) {
  struct Case {
    std::string body;
    std::string content_type;
    std::string text;
  };
  // A byte-order mark outranks the declared charset, a missing or unknown charset falls back to
  // UTF-8, and undecodable bytes become U+FFFD. The UTF-16 bodies pass their length because they
  // contain NUL bytes, at which a string built from the bare literal would stop: two bytes of mark
  // plus two each for h and i make six.
  const Case cases[] = {
      {"caf\xc3\xa9", "application/json", "café"},
      {"caf\xe9", "text/plain; charset=ISO-8859-1", "café"},
      {"caf\xe9", "text/plain; format=x; Charset=\"latin1\"", "café"},
      {"caf\xe9", "text/plain", "caf\uFFFD"},
      {"caf\xe9", "text/plain; charset=no-such-charset", "caf\uFFFD"},
      {"\xEF\xBB\xBFhi", "text/plain; charset=ISO-8859-1", "hi"},
      {std::string("\xFF\xFEh\0i\0", 6), "", "hi"},
      {std::string("\xFE\xFF\0h\0i", 6), "", "hi"},
      {std::string("\xFF\xFEh\0\x00\xD8i\0", 8), "", "h\uFFFDi"}, // a lone surrogate
  };
  for (const Case& c : cases) {
    HttpResponse response;
    response.body = c.body;
    if (!c.content_type.empty()) {
      response.headers.push_back({"content-type", c.content_type});
    }
    EXPECT_EQ(response.text(), c.text) << c.content_type;
  }
}

TEST(HttpClient, FormEncodingAndStatusTexts) {
  EXPECT_EQ(form_urlencode("aZ09*-._ ~!'()/?&=+%\n"),
            "aZ09*-._+%7E%21%27%28%29%2F%3F%26%3D%2B%25%0A");
  EXPECT_EQ(status_text(400), "400 Bad Request");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(799), "799 <unknown status code>");
}

} // namespace
} // namespace zorlan::core
