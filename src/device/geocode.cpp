/*
 * Sends one geocoding request and reduces the answer to a compact JSON list of places. geocode_url
 * picks a search by name or a reverse lookup from the arguments; device_location_geocode sends it,
 * checks the status and brings both shapes of answer into one list. It never consults
 * GeocodeSpacing itself, so the caller must book a slot and wait for it first.
 */
#include "device/geocode.h"

#include "core/http_client.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

namespace zorlan::device {
namespace {

namespace json = core::json;

constexpr std::string_view kUserAgent = "Corvelle/2.0 (device geocode)";
constexpr std::chrono::milliseconds kSpacing{1000};

// A decimal number in a string, as the service writes coordinates; nullopt otherwise.
std::optional<double> decimal(const json::Value* v) {
  if (v == nullptr || !v->is_string()) {
    return std::nullopt;
  }
  const std::string& text = v->as_string();
  double out = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts a minus sign but no plus, so a plus is stepped over. A lone "+" then leaves
  // nothing to read and is refused below.
  if (first != last && *first == '+') {
    ++first;
  }
  const auto [end, error] = std::from_chars(first, last, out);
  // The end test refuses trailing text such as "12.5N". from_chars also reads "inf" and "nan",
  // which the last test keeps out.
  if (error != std::errc() || end != last || first == last || !std::isfinite(out)) {
    return std::nullopt;
  }
  return out;
}

void write_place(json::Writer& w, const json::Value& hit, double lat, double lon) {
  w.begin_object();
  w.key("name");
  const json::Value* name = hit.find("display_name");
  // A hit without a name is still listed, with an empty one, since its coordinates are usable.
  w.string(name != nullptr && name->is_string() ? name->as_string() : std::string());
  w.key("latitude");
  w.floating(lat);
  w.key("longitude");
  w.floating(lon);
  w.key("kind");
  const json::Value* kind = hit.find("type");
  w.optional_string(kind != nullptr && kind->is_string() ? &kind->as_string() : nullptr);
  w.end_object();
}

} // namespace

GeocodeArgs read_geocode_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 4> kFields{"query", "latitude", "longitude",
                                                           "limit"};
  GeocodeArgs a;
  json::read_record(v, "GeocodeArgs", kFields, [&](std::size_t f, const json::Value& x) {
    // The case numbers are positions in kFields, so the two must change together.
    switch (f) {
    case 0:
      a.query = json::read_optional_string(x);
      break;
    case 1:
    case 2: {
      // An explicit null counts the same as a field left out.
      const std::optional<double> n = x.is_null() ? std::nullopt : std::optional(json::read_f64(x));
      (f == 1 ? a.latitude : a.longitude) = n;
      break;
    }
    default:
      a.limit = json::read_u64(x); // null included: the limit has no "absent" value
      break;
    }
  });
  return a;
}

std::chrono::milliseconds GeocodeSpacing::book() {
  // Held from reading the clock to storing the slot, so two threads cannot book the same one.
  std::lock_guard lock(mutex_);
  const core::MonotonicTime now = clock_.monotonic();
  // If the last slot is at 5000 ms and it is now 5300, this call gets 6000 and waits 700; another
  // at the same moment gets 7000 and waits 1700. If the last slot is a second or more in the past,
  // the call gets the present moment and waits zero.
  const core::MonotonicTime slot = last_ && *last_ + kSpacing > now ? *last_ + kSpacing : now;
  last_ = slot;
  return std::chrono::duration_cast<std::chrono::milliseconds>(slot - now);
}

std::string coordinate_text(double value) {
  // Fixed notation can run long: the largest double has 309 digits before the point and the
  // smallest needs over 320 characters. 400 holds every finite value.
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

FsResult<std::string> geocode_url(const GeocodeArgs& args, const std::string& base_url) {
  // A limit of 0 becomes 1 and 50 becomes 10. Only the search request carries it.
  const std::uint64_t limit = std::clamp<std::uint64_t>(args.limit, 1, 10);
  // A query of white space alone counts as none and falls through to the coordinates. When both
  // are given, the query wins, and it is sent untrimmed.
  if (args.query && !core::trim_white_space(*args.query).empty()) {
    const std::string limit_text = std::to_string(limit);
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"q", *args.query}, {"format", "jsonv2"}, {"limit", limit_text}};
    return fmt::format("{}/search?{}", base_url, core::form_urlencode(pairs));
  }
  if (args.latitude && args.longitude) {
    const std::string lat = coordinate_text(*args.latitude);
    const std::string lon = coordinate_text(*args.longitude);
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"lat", lat}, {"lon", lon}, {"format", "jsonv2"}};
    return fmt::format("{}/reverse?{}", base_url, core::form_urlencode(pairs));
  }
  return core::err_with(
      DeviceFsError{codes::kInvalidArgs, "provide query, or latitude + longitude"});
}

FsResult<std::string> device_location_geocode(const GeocodeArgs& args,
                                              const GeocodeOptions& options) {
  auto url = geocode_url(args, options.base_url);
  if (!url) {
    return core::err_with(std::move(url).error());
  }
  // This must stay the same test as in geocode_url, because it decides how the answer is read.
  const bool reverse = !(args.query && !core::trim_white_space(*args.query).empty());

  core::HttpClientOptions client_options;
  client_options.timeout = options.timeout;
  auto client = core::HttpClient::create(client_options);
  if (!client) {
    return core::err_with(DeviceFsError::internal(client.error()));
  }
  client->set_user_agent(std::string(kUserAgent));
  auto response = client->get(*url);
  if (!response) {
    return core::err_with(DeviceFsError::internal(response.error()));
  }
  // A rate limit or a server fault is not "nothing found".
  if (response->status < 200 || response->status > 299) {
    return core::err_with(
        DeviceFsError::internal(fmt::format("geocoder answered {}", response->status)));
  }
  auto body = json::parse(response->body);
  if (!body) {
    return core::err_with(DeviceFsError::internal(body.error().to_string()));
  }
  json::Array hits;
  // A reverse lookup answers with a single object and a search with an array; wrapping the object
  // lets one loop serve both. A search answer that is not an array leaves the list empty.
  if (reverse) {
    hits.push_back(std::move(*body));
  } else if (body->is_array()) {
    hits = body->as_array();
  }

  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("provider");
  w.string("nominatim");
  w.key("places");
  w.begin_array();
  for (const json::Value& hit : hits) {
    if (!hit.is_object()) {
      continue;
    }
    const auto lat = decimal(hit.find("lat"));
    const auto lon = decimal(hit.find("lon"));
    // A hit without two readable coordinates is dropped, so the list can be shorter than the
    // limit, or empty, without an error.
    if (lat && lon) {
      write_place(w, hit, *lat, *lon);
    }
  }
  w.end_array();
  w.end_object();
  return out;
}

} // namespace zorlan::device
