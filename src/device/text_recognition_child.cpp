/*
 * Recognises a document's text in a child process and carries the answer back to the parent. The
 * parent passes the extension and page limit as arguments, the document on standard input, and
 * parses one JSON object from standard output. The child lowers its limits, reads, recognises, and
 * answers with the text or with one of the keys `timeout`, `internal` and `error`. Both sides live
 * here, so the keys and the argument order must change together.
 */
#include "device/text_recognition_child.h"

#include "core/bounded_read.h"
#include "core/json.h"
#include "core/json_writer.h"
#include "core/program_runner.h"
#include "device/document_text.h"

#include <cerrno>
#include <charconv>
#include <exception>
#include <fmt/format.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace json = core::json;

// Room for the engine, its language data and one bounded page; far below what would push the
// desktop into swapping.
constexpr rlim_t kAddressSpace = rlim_t{3} << 30;
// Processor time over all the child's threads; the wall-clock limit below ends it first.
constexpr rlim_t kProcessorSeconds = 600;
constexpr rlim_t kOpenFiles = 256;
// A little past the child's own deadline, which answers "timeout" itself when it can.
constexpr std::chrono::milliseconds kChildTimeLimit =
    std::chrono::duration_cast<std::chrono::milliseconds>(kOcrTimeLimit) + std::chrono::seconds(5);
constexpr std::size_t kAnswerLimit = std::size_t{16} << 20;

// Lowers the hard limit along with the soft one, so an unprivileged child cannot raise it again.
void limit(int resource, rlim_t value) {
  const struct rlimit lowered { value, value };
  ::setrlimit(resource, &lowered);
}

void lower_limits() {
  // A C++ allocation past this throws std::bad_alloc, which run_text_recognition_child turns into
  // an "internal" answer.
  limit(RLIMIT_AS, kAddressSpace);
  limit(RLIMIT_CPU, kProcessorSeconds);
  limit(RLIMIT_FSIZE, 0); // writes nothing anywhere
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_NOFILE, kOpenFiles);
}

// One write may take only part of the text, so it loops over the rest. An interrupted write is
// repeated; another failure ends the loop, and the parent then finds JSON that does not parse.
void answer(const std::string& json_text) {
  std::string_view rest = json_text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The key tells the parent which kind of failure this is.
std::string failure_json(std::string_view key, std::string_view text) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key(key);
  w.string(text);
  w.end_object();
  return out;
}

// recognise_in_child accepts a success only with all three members in these types.
std::string text_json(const OcrText& text) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("text");
  w.string(text.text);
  w.key("confidence");
  w.floating(text.confidence);
  w.key("truncated");
  w.boolean(text.truncated);
  w.end_object();
  return out;
}

std::string child_answer(int argc, char** argv) {
  unsigned pages = 0;
  // The page limit must start with a digit, fit an unsigned and not be 0.
  if (argc != 4 ||
      std::from_chars(argv[3], argv[3] + std::char_traits<char>::length(argv[3]), pages).ec !=
          std::errc() ||
      pages == 0) {
    return failure_json("error", "bad arguments");
  }
  std::string bytes;
  // One byte more than the limit is asked for, so a document that is too long can be told from one
  // of exactly kOcrFileLimit bytes.
  if (core::read_up_to(STDIN_FILENO, kOcrFileLimit + 1, bytes) != 0) {
    return failure_json("error", "cannot read the document");
  }
  const OcrDeadline deadline(kOcrTimeLimit);
  auto read = recognise_document(bytes, argv[2], pages, deadline);
  if (read) {
    return text_json(*read);
  }
  // A timeout has a key of its own so that the parent can give it back its code; other failures
  // travel as `internal` with their message unchanged.
  if (read.error().code == codes::kTimeout) {
    return failure_json("timeout", read.error().message);
  }
  return failure_json("internal", read.error().message);
}

} // namespace

FsResult<TextRecognitionProgram> this_executable_recognises() {
  // The running program itself, even when an update has replaced its file since it started.
  return TextRecognitionProgram{"/proc/self/exe", {std::string(kTextRecognitionArgument)}};
}

// The limits come first, so reading the document already runs under them. Failures are answered as
// JSON and still return 0, which keeps them apart from a child that crashed.
int run_text_recognition_child(int argc, char** argv) {
  lower_limits();
  try {
    answer(child_answer(argc, argv));
  } catch (const std::bad_alloc&) {
    answer(failure_json("internal", "ocr failed: the document needs more memory than text "
                                    "recognition may use"));
  } catch (const std::exception& e) {
    answer(failure_json("internal", fmt::format("ocr failed: {}", e.what())));
  }
  return 0;
}

FsResult<OcrText> recognise_in_child(const TextRecognitionProgram& program, std::string_view bytes,
                                     std::string_view extension, unsigned page_limit) {
  core::ProgramCommand command;
  command.program = program.program;
  command.arguments = program.leading_arguments;
  // These become argv[2] and argv[3] after the one leading argument; child_answer insists on
  // exactly four entries.
  command.arguments.emplace_back(extension);
  command.arguments.push_back(std::to_string(page_limit));
  command.time_limit = kChildTimeLimit;
  command.standard_input = std::string(bytes);
  command.capture_stdout = true;
  command.stdout_keep = kAnswerLimit;
  command.stderr_keep = 4096;
  command.drain_limit = std::chrono::seconds(2);
  const core::ProgramResult run = core::run_command_with_timeout(command);
  // Tested before run.ok(), so a child that ran out of time is reported as "timeout" and not as an
  // unreadable document.
  if (run.failure == core::ProgramFailure::timed_out) {
    return core::err_with(ocr_timeout());
  }
  if (!run.ok()) {
    // A decoder that crashed or ran out of its memory ends only the child.
    return core::err_with(
        ocr_failed(fmt::format("the document could not be read ({})",
                               run.exit_status ? run.exit_status->describe() : run.message)));
  }
  auto parsed = json::parse(run.stdout_bytes);
  const json::Value* text = parsed ? parsed->find("text") : nullptr;
  if (!parsed || !parsed->is_object()) {
    return core::err_with(ocr_failed("the document could not be read (no answer)"));
  }
  if (const json::Value* timeout = parsed->find("timeout"); timeout != nullptr) {
    return core::err_with(ocr_timeout());
  }
  // Passed on as it stands: the messages the child builds for this key already begin with "ocr
  // failed: ". Those under `error` are bare, such as "bad arguments", and get that beginning from
  // ocr_failed.
  if (const json::Value* error = parsed->find("internal"); error != nullptr && error->is_string()) {
    return core::err_with(DeviceFsError::internal(error->as_string()));
  }
  if (const json::Value* error = parsed->find("error"); error != nullptr && error->is_string()) {
    return core::err_with(ocr_failed(error->as_string()));
  }
  const json::Value* confidence = parsed->find("confidence");
  const json::Value* truncated = parsed->find("truncated");
  if (text == nullptr || !text->is_string() || confidence == nullptr || !confidence->is_number() ||
      truncated == nullptr || truncated->kind() != json::Kind::Bool) {
    return core::err_with(ocr_failed("the document could not be read (no answer)"));
  }
  OcrText out;
  out.text = text->as_string();
  // A whole number may parse as an integer kind, so each kind is read with its own accessor and
  // widened to double.
  out.confidence = confidence->kind() == json::Kind::Float ? confidence->as_float()
                   : confidence->kind() == json::Kind::Int
                       ? static_cast<double>(confidence->as_int())
                       : static_cast<double>(confidence->as_uint());
  out.truncated = truncated->as_bool();
  return out;
}

} // namespace zorlan::device
