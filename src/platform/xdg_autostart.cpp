/*
 * Reads, writes and removes the desktop entry that starts this program at login. Reading peels off
 * layers in a fixed order: the line parser yields raw values, then string escapes are undone, then
 * quoting and percent codes; writing applies the same layers in reverse. Before an existing entry
 * is overwritten or deleted, the program it names is compared with the running executable, and an
 * entry that cannot be understood blocks the change. Folder and executable are kept as results, so
 * a failed lookup surfaces when an operation needs the value.
 */
#include "platform/xdg_autostart.h"

#include "core/files.h"
#include "core/text.h"

#include <cerrno>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zorlan::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAutostartArgument = "--autostart";
constexpr std::string_view kMainGroup = "[Desktop Entry]";

// The keys of the [Desktop Entry] group with their values as written (still escaped).
using Keys = std::map<std::string, std::string, std::less<>>;

std::string shown(const fs::path& path) {
  return core::path_to_string(path);
}

std::string_view trim_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  // A character that is not blank exists by now, so the backward search finds one.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Checks the syntax of each line but stores entries of the main group alone, so a malformed line
// in another group still fails the whole text. Comments and blank lines may come before the first
// header.
core::Result<Keys> parse_main_group(std::string_view text) {
  Keys keys;
  bool seen_group = false;
  bool in_main = false;
  std::size_t line_number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this moves past the end of the text, which stops the loop.
    pos = end + 1;
    ++line_number;
    // Lets files with CRLF line ends parse, since a header must end in a bracket.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        return core::err(fmt::format("line {}: unterminated group header", line_number));
      }
      if (!seen_group && line != kMainGroup) {
        return core::err("the first group is not [Desktop Entry]");
      }
      seen_group = true;
      // Decided anew at each header, so an Exec in a later group does not replace the main one; a
      // repeated main group adds to the same keys.
      in_main = line == kMainGroup;
      continue;
    }
    const std::size_t equals = line.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? std::string_view() : trim_blanks(line.substr(0, equals));
    if (!seen_group || key.empty()) {
      return core::err(
          fmt::format("line {}: expected a group header or a key=value entry", line_number));
    }
    // A key that is not empty implies an equals sign was found, so the offset used below is valid.
    if (in_main) {
      // A key given twice takes its later value, as the desktop's own reader does.
      keys.insert_or_assign(std::string(key), std::string(trim_blanks(line.substr(equals + 1))));
    }
  }
  if (!seen_group) {
    return core::err("no [Desktop Entry] group");
  }
  return keys;
}

// An absent key matches no value, and the comparison is exact: "True" is not "true".
bool value_is(const Keys& keys, std::string_view key, std::string_view value) {
  const auto found = keys.find(key);
  return found != keys.end() && found->second == value;
}

// The escapes of desktop entry string values: \s \n \t \r \\. Unknown escapes stay as written.
std::string unescape_string(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
    case 's':
      out += ' ';
      break;
    case 'n':
      out += '\n';
      break;
    case 't':
      out += '\t';
      break;
    case 'r':
      out += '\r';
      break;
    case '\\':
      out += '\\';
      break;
    default:
      out += '\\';
      out += next;
    }
  }
  return out;
}

// Prepares a value for its line in the file, in a form unescape_string reverses. Newlines must not
// stay raw, or the value would end early and its rest would be parsed as another line.
std::string escape_string(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// "%%" is a literal "%"; other field codes expand to nothing at login and are kept as written.
std::string decode_percent(std::string_view argument) {
  std::string out;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    // Copying the first percent before skipping its partner turns "50%%" into "50%" and three
    // percents into two.
    out += argument[i];
    if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') {
      ++i;
    }
  }
  return out;
}

// Splits an unescaped Exec value into its arguments. Double quotes group, a backslash takes the
// next character literally; entries written by hand with shell-style escapes read the same way.
core::Result<std::vector<std::string>> split_exec(std::string_view value) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Tested before the quote, so an escaped quote joins the argument instead of opening or
    // closing a group; this holds inside quotes as well.
    if (c == '\\' && i + 1 < value.size()) {
      current += value[++i];
      in_argument = true;
    } else if (c == '"') {
      quoted = !quoted;
      // Set even if nothing follows, so a bare pair of quotes yields an empty argument instead of
      // vanishing.
      in_argument = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (in_argument) {
        arguments.push_back(decode_percent(current));
        current.clear();
        in_argument = false;
      }
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (quoted) {
    return core::err("unterminated quote in the Exec value");
  }
  if (in_argument) {
    arguments.push_back(decode_percent(current));
  }
  return arguments;
}

// Writes one argument so that split_exec gives it back. "/opt/My $App/run" holds a space and a
// dollar, so it is wrapped in double quotes and the dollar gets a backslash; percents are doubled
// with or without quotes.
std::string exec_argument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // Without quotes an empty argument would disappear when the value is split.
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
    }
    out += c;
  }
  return quote ? out + "\"" : out;
}

bool same_program(const std::string& program, const fs::path& executable) {
  // Comparing the text first needs no disk access, so the same path matches even after the file
  // has been moved away.
  if (program == executable.native()) {
    return true;
  }
  // A link to this executable starts it too; a bare name would depend on the current folder.
  std::error_code ec;
  // If the comparison fails, for example because the named file is gone, the programs count as
  // different.
  return fs::path(program).is_absolute() && fs::equivalent(program, executable, ec) && !ec;
}

core::Result<bool> entry_exists(const fs::path& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling link at this name counts as an existing entry and
  // goes through the ownership check.
  if (::lstat(path.c_str(), &info) == 0) {
    return true;
  }
  // Saved at once, because the formatting calls below may change errno.
  const int error = errno;
  // ENOTDIR means that part of the folder path is a file, so no entry can exist there.
  if (error == ENOENT || error == ENOTDIR) {
    return false;
  }
  return core::err(
      fmt::format("failed to inspect {}: {}", shown(path), core::os_error_text(error)));
}

// Far above any desktop entry; a larger file is not one we wrote.
constexpr std::size_t kEntryLimit = std::size_t{64} << 10;

core::Result<Keys> read_entry(const fs::path& path) {
  // A pipe or a device at the entry's name is refused unopened, never waited on.
  auto bytes = core::read_state_file(path, kEntryLimit);
  if (!bytes) {
    return core::err(fmt::format("failed to read {}: {}", shown(path), bytes.error().text));
  }
  auto keys = parse_main_group(*bytes);
  if (!keys) {
    return core::err(fmt::format("invalid desktop entry {}: {}", shown(path), keys.error()));
  }
  return keys;
}

} // namespace

XdgAutostart::XdgAutostart(core::Result<fs::path> folder, core::Result<fs::path> executable,
                           std::string_view app_name, Copy copy)
    : folder_(std::move(folder)), executable_(std::move(executable)), app_name_(app_name),
      file_name_(core::ascii_lowercase(app_name) + ".desktop"), copy_(copy) {}

core::Result<fs::path> XdgAutostart::entry_path() const {
  if (!folder_) {
    return core::err(folder_.error());
  }
  return *folder_ / file_name_;
}

core::Result<bool> XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path) {
    return core::err(path.error());
  }
  auto exists = entry_exists(*path);
  // Passes on either the inspection error or a plain false.
  if (!exists || !*exists) {
    return exists;
  }
  auto keys = read_entry(*path);
  if (!keys) {
    // Nothing says the desktop skips it.
    return true;
  }
  return !value_is(*keys, "Hidden", "true") &&
         !value_is(*keys, "X-GNOME-Autostart-enabled", "false");
}

core::Result<std::vector<std::string>> XdgAutostart::entry_arguments() const {
  auto path = entry_path();
  if (!path) {
    return core::err(path.error());
  }
  auto keys = read_entry(*path);
  if (!keys) {
    return core::err(keys.error());
  }
  const auto exec = keys->find("Exec");
  if (exec == keys->end()) {
    return core::err(fmt::format("invalid desktop entry {}: missing field `Exec`", shown(*path)));
  }
  // The escapes go first: a dollar stored behind two backslashes has one left after this step,
  // which split_exec then consumes.
  auto arguments = split_exec(unescape_string(exec->second));
  if (!arguments) {
    return core::err(fmt::format("invalid desktop entry {}: {}", shown(*path), arguments.error()));
  }
  // Callers take the first argument without a check, so an empty list has to be an error here.
  if (arguments->empty()) {
    return core::err(
        fmt::format("invalid desktop entry {}: the Exec value names no program", shown(*path)));
  }
  return arguments;
}

// Another copy has an absolute path and the same file name, but is a different file:
// /tmp/build/run against /opt/app/run. A link to this executable is not one, while a path whose
// file no longer exists is.
bool XdgAutostart::is_another_copy(const std::string& program) const {
  if (!executable_) {
    return false;
  }
  const fs::path named(program);
  return named.is_absolute() && named.filename() == executable_->filename() &&
         !same_program(program, *executable_);
}

core::Result<std::vector<std::string>> XdgAutostart::registered_arguments() {
  if (!executable_) {
    return core::err(executable_.error());
  }
  auto arguments = entry_arguments();
  if (!arguments) {
    return arguments;
  }
  const std::string& program = arguments->front();
  // Another copy's registration is reported too, whichever kind of copy is asking; a program with
  // a different name is an error.
  if (!same_program(program, *executable_) && !is_another_copy(program)) {
    return core::err(fmt::format("{} starts {}, not {}", shown(*entry_path()),
                                 core::utf8_lossy(program), shown(*executable_)));
  }
  return arguments;
}

bool XdgAutostart::registration_belongs_to_another_copy() {
  // A copy run in place answers false without reading the entry. For an installed one, an
  // unreadable entry also gives false.
  if (copy_ != Copy::installed) {
    return false;
  }
  auto arguments = entry_arguments();
  return arguments && is_another_copy(arguments->front());
}

// Any failure to read the entry is a refusal, so enable and disable first establish that an entry
// exists.
core::Status XdgAutostart::may_change_entry() const {
  if (!executable_) {
    return core::err(executable_.error());
  }
  auto arguments = entry_arguments();
  if (!arguments) {
    return core::err("left the autostart entry as it is: " + arguments.error());
  }
  const std::string& program = arguments->front();
  // With the entry naming another copy, an installed copy may proceed and a copy run in place may
  // not.
  if (same_program(program, *executable_) ||
      (copy_ == Copy::installed && is_another_copy(program))) {
    return {};
  }
  return core::err(fmt::format("left the autostart entry as it is: {} starts {}, not {}",
                               shown(*entry_path()), core::utf8_lossy(program),
                               shown(*executable_)));
}

core::Status XdgAutostart::enable() {
  auto path = entry_path();
  if (!path) {
    return core::err(path.error());
  }
  if (!executable_) {
    return core::err(executable_.error());
  }
  auto exists = entry_exists(*path);
  if (!exists) {
    return core::err(exists.error());
  }
  // Without an entry there is nothing to protect, and the ownership check would refuse for lack of
  // a readable file.
  if (*exists) {
    if (auto ours = may_change_entry(); !ours) {
      return ours;
    }
  }
  // Quoting and percent doubling happen per argument, before the joined line gets its string
  // escapes; the reverse order would not survive entry_arguments.
  const std::string exec =
      exec_argument(executable_->native()) + " " + exec_argument(kAutostartArgument);
  // The entry is composed afresh and not merged, so an earlier Hidden=true disappears and other
  // keys are not kept.
  const std::string entry = fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nExec={}\nX-GNOME-Autostart-enabled=true\n",
      escape_string(app_name_), escape_string(exec));
  if (auto written = core::atomic_write(*path, entry); !written) {
    return core::err(fmt::format("failed to write {}: {}", shown(*path), written.error()));
  }
  return {};
}

core::Status XdgAutostart::disable() {
  auto path = entry_path();
  if (!path) {
    return core::err(path.error());
  }
  auto exists = entry_exists(*path);
  if (!exists) {
    return core::err(exists.error());
  }
  if (!*exists) {
    return {};
  }
  if (auto ours = may_change_entry(); !ours) {
    return ours;
  }
  // Removes the name itself: if the entry is a link, its target stays.
  if (::unlink(path->c_str()) != 0) {
    const int error = errno;
    // An entry that vanished since the check above is already in the wanted state.
    if (error != ENOENT) {
      return core::err(
          fmt::format("failed to remove {}: {}", shown(*path), core::os_error_text(error)));
    }
  }
  return {};
}

core::Result<fs::path> xdg_autostart_folder(const core::Result<core::AppFolders>& folders) {
  if (!folders) {
    return core::err(folders.error());
  }
  // A configuration folder ~/.config/app gives ~/.config/autostart.
  return folders->config.parent_path() / "autostart";
}

// An unknown executable or a failed lookup of the manifest gives run_in_place, the kind that may
// not take over another copy's entry.
XdgAutostart::Copy copy_of(const core::Result<fs::path>& executable) {
  std::error_code ec;
  return executable && fs::exists(executable->parent_path() / "app.json", ec)
             ? XdgAutostart::Copy::installed
             : XdgAutostart::Copy::run_in_place;
}

core::Result<fs::path> running_executable() {
  std::error_code ec;
  // Resolving the link gives the real file's path, which is what gets written to Exec and compared
  // with existing entries.
  fs::path executable = fs::canonical("/proc/self/exe", ec);
  if (ec) {
    return core::err("failed to find the running executable: " + core::os_error_text(ec.value()));
  }
  return executable;
}

} // namespace zorlan::platform
