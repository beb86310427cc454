/*
 * Parses JSON text into a tree of values that remember where they were read, and turns byte
 * offsets into lines and columns for messages. The text goes to nlohmann's SAX parser through an
 * iterator that publishes its place in a shared cursor. The parser's events reach a builder, which
 * stamps offsets taken from that cursor, keeps open containers on a stack and moves a closed one
 * into its parent. A failure stops the parse, and only then is its offset converted to a position.
 */
#include "core/json.h"

#include <fmt/format.h>
#include <iterator>
#include <nlohmann/json.hpp>

namespace zorlan::core::json {

// Scans to the end instead of stopping at the first match, so {"a":1,"a":2} yields the 2. The
// pointer refers into this value's own member list and lasts only as long as that list is
// unchanged. On anything but an object, as_object throws std::bad_variant_access.
const Value* Value::find(std::string_view key) const {
  const Value* found = nullptr;
  for (const Member& member : as_object()) {
    if (member.key == key) {
      found = &member.value;
    }
  }
  return found;
}

Position position_of(std::string_view text, std::size_t offset) {
  Position position{1, 1};
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else {
      ++position.column;
    }
  }
  return position;
}

std::string Error::to_string() const {
  if (line == 0) {
    return message;
  }
  return fmt::format("{} at line {} column {}", message, line, column);
}

namespace {

// An input iterator over the text that lets the handler see how far the lexer has read.
class CountingIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char** cursor) : at_(at), cursor_(cursor) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    // The end iterator carries no cursor; equality compares only the text position, so it still
    // matches.
    if (cursor_ != nullptr) {
      *cursor_ = at_;
    }
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.at_ == b.at_;
  }

private:
  const char* at_ = nullptr;
  const char** cursor_ = nullptr;
};

class DomBuilder {
public:
  using number_integer_t = std::int64_t;
  using number_unsigned_t = std::uint64_t;
  using number_float_t = double;
  using string_t = std::string;
  using binary_t = nlohmann::json::binary_t;

  DomBuilder(const char* begin, const char* const* cursor) : begin_(begin), cursor_(cursor) {}

  bool null() { return scalar(Value(nullptr)); }
  bool boolean(bool b) { return scalar(Value(b)); }
  bool number_integer(std::int64_t i) { return number(Value(i)); }
  bool number_unsigned(std::uint64_t u) { return number(Value(u)); }
  bool number_float(double f, const std::string& /*text*/) { return number(Value(f)); }
  bool string(std::string& s) { return scalar(Value(std::move(s))); }
  bool binary(binary_t& /*unused*/) { return fail_here("binary values are not JSON"); }

  bool start_object(std::size_t /*size*/) { return open(Value(Object{})); }
  bool key(std::string& k) {
    Object& object = stack_.back().as_object();
    // The null value is a placeholder: place() later overwrites the value of the last member, so
    // the member must be pushed before its value arrives.
    object.push_back(Member{std::move(k), Value(), offset()});
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Value(Array{})); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) {
    // nlohmann's message starts with its exception id and, for syntax errors, repeats its own
    // position; keep only the description.
    std::string what = ex.what();
    if (what.starts_with("[json.exception.")) {
      const auto id_end = what.find("] ");
      if (id_end != std::string::npos) {
        what.erase(0, id_end + 2);
      }
    }
    const auto cut = what.find(": syntax error");
    if (cut != std::string::npos) {
      // Skips the colon and space, so the kept text starts at "syntax error".
      what = what.substr(cut + 2);
    }
    // Once the root is complete, anything but white space is text after the document.
    error_ = root_done_ ? std::string("trailing characters") : what;
    // The parser's position counts bytes read, including the offending one, so position 5 becomes
    // offset 4.
    error_offset_ = position > 0 ? position - 1 : 0;
    return false;
  }

  bool failed() const { return !error_.empty(); }
  Error error(std::string_view text) const {
    Position p = position_of(text, error_offset_);
    return Error{error_, p.line, p.column};
  }
  Value take_root() { return std::move(root_); }

private:
  std::size_t offset() const { return static_cast<std::size_t>(*cursor_ - begin_); }

  // Returning false makes the parser stop, and the message stored here is the one parse() reports.
  bool fail_here(std::string message) {
    error_ = std::move(message);
    error_offset_ = offset();
    return false;
  }

  bool scalar(Value value) {
    value.set_offset(offset());
    place(std::move(value));
    return true;
  }

  // The lexer finds a number's end by reading the byte after it, so the cursor may stand one
  // byte too far (possibly on the next line). A valid number always ends with a digit.
  bool number(Value value) {
    // For "12," the cursor stands at 3 after the comma, so the end becomes 2; for "12" at the end
    // of the text it is already 2.
    std::size_t end = offset();
    if (end > 0 && (begin_[end - 1] < '0' || begin_[end - 1] > '9')) {
      --end;
    }
    value.set_offset(end);
    place(std::move(value));
    return true;
  }

  bool open(Value container) {
    // Checked before the push: with 127 containers open, the next opening bracket is refused.
    if (stack_.size() >= kMaxDepth) {
      return fail_here("recursion limit exceeded");
    }
    container.set_offset(offset());
    stack_.push_back(std::move(container));
    return true;
  }

  bool close() {
    // Popped first, so that place() sees the parent, or an empty stack when this was the root.
    Value done = std::move(stack_.back());
    stack_.pop_back();
    done.set_end_offset(offset());
    place(std::move(done));
    return true;
  }

  void place(Value value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      root_done_ = true;
    } else if (stack_.back().is_array()) {
      stack_.back().as_array().push_back(std::move(value));
    } else {
      stack_.back().as_object().back().value = std::move(value);
    }
  }

  const char* begin_;
  const char* const* cursor_;
  std::vector<Value> stack_;
  Value root_;
  std::string error_;
  std::size_t error_offset_ = 0;
  bool root_done_ = false;
};

} // namespace

Result<Value, Error> parse(std::string_view text) {
  // The iterator writes this variable and the builder reads it, so it has to outlive both.
  const char* cursor = text.data();
  CountingIterator first(text.data(), &cursor);
  CountingIterator last(text.data() + text.size(), nullptr);
  DomBuilder builder(text.data(), &cursor);
  const bool ok = nlohmann::json::sax_parse(first, last, &builder);
  if (!ok || builder.failed()) {
    if (!builder.failed()) {
      return err_with(Error{"invalid JSON", 0, 0});
    }
    return err_with(builder.error(text));
  }
  return builder.take_root();
}

} // namespace zorlan::core::json
