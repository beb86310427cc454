/*
 * Drives the browser through an automation script and captures its front window with external
 * programs, answering JSON text or a DeviceFsError. device_browser checks the arguments for its
 * command and hands over to browser_action, which makes one script run. device_browser_screenshot
 * may use browser_action twice, first to open a page and then to learn the window's number, before
 * it captures that window into a temporary file and encodes it. The argument checks come before
 * the first program run, so a refused request leaves the browser as it was.
 */
#include "device/browser_tools.h"

#include "core/base64.h"
#include "core/bounded_read.h"
#include "core/files.h"
#include "core/json.h"
#include "core/json_writer.h"
#include "core/random_uuid.h"
#include "device/program_run.h"
#include "device/script_answer.h"
#include "device/script_tools.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

// An empty string counts as not given, the same as an absent one.
bool has_text(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// A page the assistant names must be a web page: "javascript:" on the front tab would run code
// while the switch is off, and "file:" would read files outside the granted folders.
std::optional<DeviceFsError> refuse_url(const std::optional<std::string>& url) {
  // No url is no fault here; a command that needs one checks for it separately.
  if (!has_text(url)) {
    return std::nullopt;
  }
  const std::string lower = [&] {
    std::string text = *url;
    // Taking unsigned char matters, since tolower is undefined for the negative values that
    // non-ASCII bytes can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }();
  // "about:blank" must match as a whole, so other "about:" pages are refused.
  if (lower.starts_with("http://") || lower.starts_with("https://") || lower == "about:blank") {
    return std::nullopt;
  }
  return DeviceFsError{codes::kInvalidArgs, "url must be http or https"};
}

// The words the script receives as its action. There is no default case, so a compiler can warn
// when a new command is not handled.
const char* action_name(BrowserCommand command) {
  switch (command) {
  case BrowserCommand::tabs:
    return "tabs";
  case BrowserCommand::open:
    return "open";
  case BrowserCommand::read:
    return "read";
  case BrowserCommand::eval:
    return "eval";
  case BrowserCommand::close:
    break;
  }
  return "close";
}

// A folder only we can enter, removed with what it holds when the capture is done.
class PrivateFolder {
public:
  // mkdtemp replaces the X's in `pattern` itself, so the string holds the real path afterwards. On
  // failure `path_` stays empty and `error_` keeps the errno; callers test the path.
  explicit PrivateFolder(const fs::path& root) {
    std::string pattern = (root / "corvel-browser-XXXXXX").native();
    if (::mkdtemp(pattern.data()) != nullptr) { // mode 0700
      path_ = pattern;
    } else {
      error_ = errno;
    }
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  ~PrivateFolder() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  // A copy would remove the folder while the other object still uses it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const fs::path& path() const { return path_; }
  int error() const { return error_; }

private:
  fs::path path_;
  int error_ = 0;
};

// Sets `error` to 0 on success and to an errno value on failure. A link at the path is refused
// with ELOOP, and there is no size limit.
std::optional<std::string> read_whole(const fs::path& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string bytes;
  error = core::read_up_to(fd, std::numeric_limits<std::size_t>::max(), bytes);
  ::close(fd);
  if (error != 0) {
    return std::nullopt;
  }
  return bytes;
}

} // namespace

// Sorts the script's message by known phrases. The first match wins, so a text naming both a
// missing permission and a missing tab is reported as the permission.
std::string_view browser_error_code(std::string_view text, std::optional<std::int64_t>) {
  if (text_contains(text, "Allow JavaScript") || text_contains(text, "not authorized")) {
    return codes::kPermissionRequired;
  }
  if (text_contains(text, "not installed") || text_contains(text, "unsupported browser")) {
    return codes::kUnsupported;
  }
  if (text_contains(text, "no such tab")) {
    return codes::kNotFound;
  }
  return codes::kInternal;
}

FsResult<std::string> browser_action(std::string_view action, const BrowserArgs& args,
                                     const ProgramTable& programs) {
  // The action and the JSON arguments follow the script as separate entries, so they reach it as
  // arguments and need no quoting inside its text.
  auto output =
      run_fixed({programs.osascript, "-l", "JavaScript", "-e", std::string(kBrowserScript),
                 std::string(action), browser_args_json(args)},
                kBrowserScriptSecs, kJsonStdoutCap);
  if (!output) {
    return core::err_with(std::move(output.error()));
  }
  return script_answer(output->text, "browser", browser_error_code);
}

FsResult<std::string> device_browser(BrowserCommand command, const BrowserArgs& args,
                                     bool scripts_enabled, const ProgramTable& programs) {
  if (command == BrowserCommand::open && !has_text(args.url)) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "url is required"});
  }
  // The switch is looked at before `js`, so with scripts off the answer is the same whatever was
  // sent.
  if (command == BrowserCommand::eval) {
    if (!scripts_enabled) {
      return core::err_with(scripts_disabled());
    }
    if (!has_text(args.js)) {
      return core::err_with(DeviceFsError{codes::kInvalidArgs, "js is required"});
    }
  }
  // read and eval are checked as well as open, since their arguments can carry a url too.
  if (command != BrowserCommand::tabs && command != BrowserCommand::close) {
    if (auto refused = refuse_url(args.url)) {
      return core::err_with(std::move(*refused));
    }
  }
  return browser_action(action_name(command), args, programs);
}

FsResult<std::string> device_browser_screenshot(const BrowserArgs& args,
                                                const ProgramTable& programs,
                                                const fs::path& temp_root) {
  if (auto refused = refuse_url(args.url)) {
    return core::err_with(std::move(*refused));
  }
  if (has_text(args.url)) {
    // Only these four fields go along, so anything else in `args`, such as `js`, stays out of the
    // open step.
    BrowserArgs open;
    open.app = args.app;
    open.url = args.url;
    open.new_tab = args.new_tab;
    open.wait_secs = args.wait_secs;
    if (auto opened = browser_action("open", open, programs); !opened) {
      return core::err_with(std::move(opened.error()));
    }
  }
  auto front = browser_action("windowId", args, programs);
  if (!front) {
    return core::err_with(std::move(front.error()));
  }
  // An answer that is no JSON object, or has no usable number, leaves `window_id` unset and ends
  // in "no window to capture" below.
  auto value = core::json::parse(*front);
  std::string app = "browser";
  std::optional<std::uint64_t> window_id;
  if (value && value->is_object()) {
    if (const auto* name = value->find("app"); name != nullptr && name->is_string()) {
      app = name->as_string();
    }
    if (const auto* id = value->find("windowId"); id != nullptr) {
      // The parser may hold the number as signed or unsigned; both are accepted, and a negative
      // one counts as missing.
      if (id->kind() == core::json::Kind::UInt) {
        window_id = id->as_uint();
      } else if (id->kind() == core::json::Kind::Int && id->as_int() >= 0) {
        window_id = static_cast<std::uint64_t>(id->as_int());
      }
    }
  }
  if (!window_id) {
    return core::err_with(
        DeviceFsError{codes::kNotFound, fmt::format("{} has no window to capture", app)});
  }

  // Lives until the function returns, so the capture can be read before the destructor removes it,
  // and early returns clean up too.
  const PrivateFolder folder(temp_root);
  if (folder.path().empty()) {
    return core::err_with(DeviceFsError::internal(core::os_error_text(folder.error())));
  }
  const fs::path capture =
      folder.path() / fmt::format("corvel-browser-{}.png", core::random_uuid());
  // Made here, exclusively, so the capture can only land in a file of ours.
  const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return core::err_with(DeviceFsError::internal(core::os_error_text(errno)));
  }
  ::close(fd);
  if (auto taken = run_fixed(
          {programs.screencapture, "-x", "-o", "-l", std::to_string(*window_id), capture.native()},
          kCaptureSecs, kStdoutCap);
      !taken) {
    return core::err_with(std::move(taken.error()));
  }
  // 100 becomes 320, 9000 becomes 4000, and no value means 1280. sips -Z applies it to the longer
  // side, so for a tall window it limits the height.
  const std::uint32_t size =
      args.max_width ? std::clamp<std::uint32_t>(*args.max_width, 320, 4000) : 1280;
  // Only the scaling is lost when it fails: the capture is answered as taken.
  (void)run_fixed({programs.sips, "-Z", std::to_string(size), capture.native()}, kCaptureSecs,
                  kStdoutCap);
  int error = 0;
  // sips rewrites the file in place, so it must be read only after that run.
  std::optional<std::string> bytes = read_whole(capture, error);
  if (bytes && bytes->empty()) {
    bytes.reset(); // the file we made, never written: nothing was captured
    error = ENODATA;
  }
  // A failed read and an empty capture end in the same answer, told apart by the error text inside
  // it.
  if (!bytes) {
    return core::err_with(DeviceFsError{
        codes::kPermissionRequired,
        fmt::format("screen capture failed ({}); allow Screen Recording for Corvel in System "
                    "Settings",
                    core::os_error_text(error))});
  }
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("app");
  w.string(app);
  w.key("mime");
  w.string("image/png");
  w.key("base64");
  w.string(core::encode_base64(*bytes));
  w.key("bytes");
  // The size of the PNG, not of its encoded text: 3000 bytes become 4000 characters of base64.
  w.unsigned_integer(bytes->size());
  w.end_object();
  return out;
}

} // namespace zorlan::device
