#include "app/web/page_server.h"

#include "app/web/content_security_policy.h"
#include "app/web/url_path.h"
#include "core/text.h"

#include <optional>

namespace zorlan::app::web {
namespace {

constexpr std::string_view kPageKey = "/index.html";

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Signatures win over the name: the logo and the video are served by what they are.
std::optional<std::string_view> type_from_signature(std::string_view bytes) {
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) {
    return "image/png";
  }
  if (bytes.size() >= 8 && bytes.substr(4, 4) == "ftyp") {
    return "video/mp4";
  }
  return std::nullopt;
}

std::string_view type_from_path(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (extension == "js") {
    return "text/javascript";
  }
  if (extension == "css") {
    return "text/css";
  }
  return "text/html";
}

SchemeResponse not_found() {
  return {404, {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}}, {}};
}

bool is_tag_name_end(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where the policy goes: just after the head's start tag; without one, just after the
// document type (before it, the page would fall into quirks mode) or at the very start. The
// parser then puts the meta into the implied head, where the policy still applies.
std::size_t policy_position(std::string_view html) {
  const std::string lower = core::ascii_lowercase(html);
  for (std::size_t from = lower.find("<head"); from != std::string::npos;
       from = lower.find("<head", from + 1)) {
    const std::size_t after = from + 5;
    if (after < lower.size() && is_tag_name_end(lower[after])) {
      const std::size_t close = lower.find('>', after);
      return close == std::string::npos ? lower.size() : close + 1;
    }
  }
  if (lower.starts_with("<!doctype")) {
    const std::size_t close = lower.find('>');
    return close == std::string::npos ? lower.size() : close + 1;
  }
  return 0;
}

} // namespace

std::string insert_content_security_policy(std::string_view html) {
  return insert_content_security_policy(html, page_content_security_policy());
}

std::string insert_content_security_policy(std::string_view html, std::string_view policy) {
  std::string out(html);
  out.insert(policy_position(html), "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                                        std::string(policy) + "\">");
  return out;
}

SchemeResponse serve_page(const EmbeddedAssets& assets, std::string_view url_path) {
  std::string_view raw = strip_query(url_path);
  if (raw.ends_with('/')) {
    raw.remove_suffix(1);
  }
  std::string path = core::utf8_lossy(core::percent_decode(raw));
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  const std::string key = "/" + path;
  std::optional<std::string> body;
  std::string served = std::string(kPageKey);
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    if ((body = assets.lookup(candidate))) {
      served = candidate;
      break;
    }
  }
  if (!body) {
    // The files the page loads all live under /assets/: a missing one is a real miss, and
    // answering it with the page would hand HTML to a script or style sheet loader.
    if (path.starts_with("assets/")) {
      return not_found();
    }
    body = assets.lookup(kPageKey);
    if (!body) {
      return not_found();
    }
  }

  const std::string_view type = type_from_signature(*body).value_or(type_from_path(path));
  if (type == "text/html") {
    // The policy travels inside the page because the shell cannot send response headers.
    *body = insert_content_security_policy(*body, content_security_policy_for(served));
  }
  return {200,
          {{"Content-Type", std::string(type)},
           {"Access-Control-Allow-Origin", std::string(kAppOrigin)}},
          std::move(*body)};
}

} // namespace zorlan::app::web
