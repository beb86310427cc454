#pragma once

// Reading a record whose table is closed: a key outside the table, a key given twice, a
// required key left out or an array form of the wrong length refuses the whole input.
//
// The same readers serve two forms. Text (a file read whole): keys are taken in document order
// and errors carry the line and column. Value (command arguments, already parsed): keys are
// taken in ascending byte order and errors carry no position. The entry points below set the
// form for the reading thread; a reader called outside them reads in the value form.

#include "core/json.h"
#include "core/json_read.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zorlan::core::json {

enum class Presence : std::uint8_t {
  Required, // must be present; null is a type error of the field's reader
  Optional, // may be absent; in the array form its position must still be filled
  Default,  // may be absent, also at the end of the array form
};

struct FieldSpec {
  std::string_view key;
  Presence presence;
};

enum class Form : std::uint8_t { Text, Value };

Form reading_form();

// Holds the reading form of this thread for its lifetime, then restores the one before.
class FormScope {
public:
  explicit FormScope(Form form);
  ~FormScope();
  FormScope(const FormScope&) = delete;
  FormScope& operator=(const FormScope&) = delete;

private:
  Form before_;
};

// Values set aside and read after their enclosing record (a tagged record's payload): an
// array form longer than its table then answers "{n} elements in sequence" in both forms.
class SetAsideScope {
public:
  SetAsideScope();
  ~SetAsideScope();
  SetAsideScope(const SetAsideScope&) = delete;
  SetAsideScope& operator=(const SetAsideScope&) = delete;

private:
  bool before_;
};

// The members of an object in the order of the current form: document order for text,
// ascending byte order of the key for values.
std::vector<const Member*> members_in_reading_order(const Object& object);

// "`a` or `b`" for two keys, "one of `a`, `b`, `c`" for more, in the order given.
std::string expected_names(std::span<const std::string_view> names);

enum class UnknownKeys : std::uint8_t { refuse, ignore };

// Calls `read_field(index, value)` for each field present. With UnknownKeys::ignore the object
// form passes over keys outside the table, as an open record.
void read_closed_record(const Value& v, std::string_view struct_name,
                        std::span<const FieldSpec> fields,
                        const std::function<void(std::size_t, const Value&)>& read_field,
                        UnknownKeys unknown = UnknownKeys::refuse);

// Reads a whole text in the text form; errors carry " at line L column C".
template <class T, class Reader>
Result<T, Error> read_strict_document(std::string_view text, Reader reader) {
  FormScope form(Form::Text);
  return read_document<T>(text, reader);
}

// Reads a parsed value in the value form; errors are the message alone.
template <class T, class Reader>
Result<T, std::string> read_strict_value(const Value& value, Reader reader) {
  FormScope form(Form::Value);
  return read_value<T>(value, reader);
}

} // namespace zorlan::core::json
