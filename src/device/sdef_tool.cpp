/*
 * Finds an application bundle, runs the dictionary program on it and wraps the printed text in a
 * JSON object. A bundle path goes through the grants and a plain name through the folder patterns;
 * both end in one path for the program. The text is then cut to the caller's budget.
 */
#include "device/sdef_tool.h"

#include "core/json_writer.h"
#include "core/utf8_text.h"
#include "device/program_run.h"

#include <fmt/format.h>
#include <optional>
#include <sys/stat.h>

namespace zorlan::device {
namespace {

bool exists(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0;
}

DeviceFsError missing(std::string_view what) {
  return {codes::kNotFound, fmt::format("no such file or directory: {}", what)};
}

} // namespace

FsResult<std::string> device_sdef_get(const SdefArgs& args, const ProgramTable& programs,
                                      std::span<const std::string_view> folders,
                                      const Confinement& confinement) {
  const std::string& app = args.app;
  // "Mail.app" counts as a path and is resolved within the grants; "Mail" is searched for by name.
  const bool is_path = app.starts_with('/') || app.ends_with(".app");
  std::string path;
  if (is_path) {
    // Only inside the grants: elsewhere every path answers alike, so the tool never tells
    // whether something exists where the user granted nothing.
    auto resolved = confinement.resolve(app);
    if (!resolved) {
      return core::err_with(missing(app));
    }
    path = resolved->path.native();
  } else if (app.find('/') != std::string::npos) {
    // A name with a slash would look outside the applications folders.
    return core::err_with(missing(app));
  } else {
    // The first bundle that exists wins; an empty `path` afterwards means none did.
    for (std::string_view folder : folders) {
      std::string candidate = fmt::format(fmt::runtime(folder), app);
      if (exists(candidate)) {
        path = std::move(candidate);
        break;
      }
    }
    if (path.empty()) {
      return core::err_with(missing(app));
    }
  }
  auto output = run_fixed({programs.sdef, path}, kSdefSecs, kStdoutCap);
  if (!output) {
    return core::err_with(std::move(output.error()));
  }
  std::string text = std::move(output->text);
  // The marker goes before the cut, so it uses up none of the budget and the `truncated` member
  // alone tells of it.
  if (output->truncated && text.ends_with(kTruncationMarker)) {
    text.resize(text.size() - kTruncationMarker.size());
  }
  // The budget counts characters but `kept` counts bytes: two characters of two bytes each keep 4.
  const std::size_t kept = core::utf8::first_chars(text, args.max_chars).size();
  const bool more = kept < text.size();
  text.resize(kept);

  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("app");
  w.string(app);
  w.key("path");
  w.string(path);
  w.key("sdef");
  w.string(text);
  w.key("truncated");
  w.boolean(more || output->truncated);
  w.end_object();
  return out;
}

} // namespace zorlan::device
