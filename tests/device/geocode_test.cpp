/*
 * Runs geocoding calls against a loopback HTTP server, checking both the request that goes out and
 * the JSON that comes back. A test sets the canned answer, passes arguments as JSON text through
 * the real argument reader, then compares the recorded target or the shaped result. The last two
 * tests need no server: they check request spacing on a manual clock and the decimal text of
 * coordinates.
 */
#include "core/json.h"
#include "device/geocode.h"
#include "core/json_read.h"
#include "device_fixture.h"
#include "support/loopback_http.h"

#include <gtest/gtest.h>
#include <optional>

namespace zorlan::device {
namespace {

using test::raw_response;

class GeocodeTest : public ::testing::Test {
protected:
  // The handler reads answer_ anew for each request, so a test can change the answer between calls
  // but must set it before calling geocode().
  GeocodeTest()
      : server_([this](const test::RecordedRequest&) { return std::optional(answer_); }) {}

  FsResult<std::string> geocode(const std::string& args_json) {
    // Wrongly typed arguments throw ReadError here, before any request; a missing query or
    // coordinate passes the read and comes back as a failed result instead.
    const GeocodeArgs args = read_geocode_args(*core::json::parse(args_json));
    return device_location_geocode(args, {server_.url(""), std::chrono::seconds(5)});
  }
  std::string last_target() {
    const auto requests = server_.requests();
    return requests.empty() ? std::string("(none)") : requests.back().target;
  }

  // Declared before server_, whose handler reads it: it is built first and destroyed last.
  std::string answer_ = raw_response(200, "OK", "[]");
  test::LoopbackHttpServer server_;
};

TEST_F(GeocodeTest, BuildsTheForwardAndReverseRequests) {
  // The limit defaults to 3 and is held between 1 and 10, so 0 becomes 1 and 25 becomes 10.
  // Reverse requests carry no limit, even when one is given, as with the 9 below.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"query":"Paris"})", "/search?q=Paris&format=jsonv2&limit=3"},
      {R"({"query":"Paris","limit":0})", "/search?q=Paris&format=jsonv2&limit=1"},
      {R"({"query":"Paris","limit":25})", "/search?q=Paris&format=jsonv2&limit=10"},
      {R"({"query":"Paris","limit":5})", "/search?q=Paris&format=jsonv2&limit=5"},
      // Sent unchanged, each blank as "+".
      {R"({"query":"  New York  "})", "/search?q=++New+York++&format=jsonv2&limit=3"},
      {R"({"query":"Zürich & co"})", "/search?q=Z%C3%BCrich+%26+co&format=jsonv2&limit=3"},
      // The query wins over coordinates; a blank one gives way to them.
      {R"({"query":"Rome","latitude":1,"longitude":2})", "/search?q=Rome&format=jsonv2&limit=3"},
      {R"({"query":"   ","latitude":52.0,"longitude":13.405})",
       "/reverse?lat=52&lon=13.405&format=jsonv2"},
      {R"({"latitude":-33.86785,"longitude":151,"limit":9})",
       "/reverse?lat=-33.86785&lon=151&format=jsonv2"},
      {R"({"latitude":0.1,"longitude":1e-7})", "/reverse?lat=0.1&lon=0.0000001&format=jsonv2"},
  };
  for (const auto& [args, target] : cases) {
    const auto result = geocode(args);
    EXPECT_TRUE(result.ok()) << args << ": " << test::failure(result);
    EXPECT_EQ(last_target(), target) << args;
  }
  const std::string head = server_.requests().back().head;
  EXPECT_NE(head.find("\r\nUser-Agent: Corvelle/2.0 (device geocode)\r\n"), std::string::npos)
      << head;
}

TEST_F(GeocodeTest, RefusesWithoutAQueryOrBothCoordinates) {
  for (const char* args : {R"({})", R"({"query":"  "})", R"({"latitude":52.5})",
                           R"({"query":null,"longitude":1})"}) {
    EXPECT_EQ(test::failure(geocode(args)),
              "invalid_args: provide query, or latitude + longitude")
        << args;
  }
  // The refusals above came before anything was sent. A null query counts as absent there, whereas
  // a null limit below is a type error.
  EXPECT_TRUE(server_.requests().empty());
  // Wrong types fail the argument read itself.
  for (const char* args : {R"({"latitude":"52"})", R"({"limit":-1})", R"({"limit":1.5})",
                           R"({"limit":null})"}) {
    EXPECT_THROW(read_geocode_args(*core::json::parse(args)), core::json::ReadError) << args;
  }
}

// Coordinates count only when they are strings: "Elsewhere" has a numeric lat and is dropped. The
// nameless third element is kept, with an empty name and a null kind.
TEST_F(GeocodeTest, ShapesTheAnswerIntoPlaces) {
  answer_ = raw_response(
      200, "OK",
      R"([{"lat":"48.85","lon":"2.35","display_name":"Paris","type":"city"},)"
      R"({"lat":48.9,"lon":"2.4","display_name":"Elsewhere"},{"lat":"1.5","lon":"-2"}])");
  EXPECT_EQ(*geocode(R"({"query":"Paris"})"),
            R"({"provider":"nominatim","places":[{"name":"Paris","latitude":48.85,"longitude":2.35,"kind":"city"},)"
            R"({"name":"","latitude":1.5,"longitude":-2.0,"kind":null}]})");

  // A point at sea: the service's error object is one element without coordinates.
  answer_ = raw_response(200, "OK", R"({"error":"Unable to geocode"})");
  EXPECT_EQ(*geocode(R"({"latitude":0,"longitude":-30})"),
            R"({"provider":"nominatim","places":[]})");
  answer_ = raw_response(200, "OK", R"({"lat":"52.52","lon":"13.41","display_name":"Berlin"})");
  EXPECT_EQ(*geocode(R"({"latitude":52.52,"longitude":13.41})"),
            R"({"provider":"nominatim","places":[{"name":"Berlin","latitude":52.52,"longitude":13.41,"kind":null}]})");
  // A forward answer that is not a list has no places.
  answer_ = raw_response(200, "OK", R"({"lat":"1","lon":"2"})");
  // The same kind of lone object made a place for the reverse request above, so the accepted shape
  // depends on which request was sent.
  EXPECT_EQ(*geocode(R"({"query":"x"})"), R"({"provider":"nominatim","places":[]})");
}

TEST_F(GeocodeTest, FailuresOfTheServiceAreInternal) {
  answer_ = raw_response(200, "OK", "<html>maintenance</html>", "Content-Type: text/html\r\n");
  // rfind from position 0 is a prefix test; the rest of the message is left open.
  EXPECT_EQ(test::failure(geocode(R"({"query":"x"})")).rfind("internal: ", 0), 0U);
  // A rate limit or a server fault is not "nothing found".
  answer_ = raw_response(429, "Too Many Requests", "[]");
  EXPECT_EQ(test::failure(geocode(R"({"query":"x"})")), "internal: geocoder answered 429");
  answer_ = raw_response(503, "Service Unavailable", R"({"error":"busy"})");
  EXPECT_EQ(test::failure(geocode(R"({"latitude":1,"longitude":2})")),
            "internal: geocoder answered 503");
}

// Each booking takes the next free slot and returns the wait until it, moving the following slot
// one second on. Here the slots are 0, 1000 and 2000 ms: at 300 ms the waits are 700 and then
// 1700. At 5300 ms the next slot, 3000, has passed, so there is no wait and unused time is not
// saved up.
TEST(GeocodeSpacing, BooksASecondBetweenRequestsWithoutWaiting) {
  core::ManualClock clock;
  GeocodeSpacing spacing(clock);
  using std::chrono::milliseconds;
  EXPECT_EQ(spacing.book(), milliseconds(0)) << "the first goes at once";
  clock.advance(milliseconds(300));
  EXPECT_EQ(spacing.book(), milliseconds(700)) << "300 ms later: the rest of its second";
  EXPECT_EQ(spacing.book(), milliseconds(1700)) << "booked at once after it: a second later";
  clock.advance(milliseconds(5000));
  EXPECT_EQ(spacing.book(), milliseconds(0)) << "well after: at once";
}

// Very small and very large values are written out in full, since an exponent such as 1e-7 must
// not reach the request's query string.
TEST(GeocodeSpacing, CoordinatesAreTheShortestDecimalText) {
  const std::pair<double, const char*> cases[] = {
      {52.0, "52"}, {-0.5, "-0.5"}, {13.405, "13.405"}, {1e-7, "0.0000001"}, {1e21, "1000000000000000000000"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(coordinate_text(value), text);
  }
}

} // namespace
} // namespace zorlan::device
