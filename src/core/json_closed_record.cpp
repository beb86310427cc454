/*
 * Reads records against a fixed table of fields and throws ReadError at the first fault found. An
 * object is walked member by member, and absent required fields are looked for after the last one;
 * an array is matched to the table by position. Two thread-local settings, changed through scope
 * objects, decide the order in which members are visited and how an overlong array is reported.
 * Because the first fault wins, the order of the checks decides which message the caller gets.
 */
#include "core/json_closed_record.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <vector>

namespace zorlan::core::json {

namespace {

thread_local Form current_form = Form::Value;
thread_local bool set_aside = false;

// Takes a bare offset, since faults here often belong to a key or a closing bracket and not to a
// value's first token.
void fail_at(std::size_t offset, const std::string& message) {
  throw ReadError(message, offset);
}

} // namespace

Form reading_form() {
  return current_form;
}

// Saving the previous form lets scopes nest, and the destructor also restores it when a ReadError
// unwinds the stack.
FormScope::FormScope(Form form) : before_(current_form) {
  current_form = form;
}
FormScope::~FormScope() {
  current_form = before_;
}

SetAsideScope::SetAsideScope() : before_(set_aside) {
  set_aside = true;
}
SetAsideScope::~SetAsideScope() {
  set_aside = before_;
}

// For keys b, a, b the text form visits b, a, b and the value form a, b, b. The pointers refer
// into `object`, which must outlive them unchanged.
std::vector<const Member*> members_in_reading_order(const Object& object) {
  std::vector<const Member*> order;
  order.reserve(object.size());
  for (const Member& member : object) {
    order.push_back(&member);
  }
  if (current_form == Form::Value) {
    // Stable, so a repeated key keeps its document order and the repeat is still the second.
    std::stable_sort(order.begin(), order.end(),
                     [](const Member* a, const Member* b) { return a->key < b->key; });
  }
  return order;
}

std::string expected_names(std::span<const std::string_view> names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (std::string_view name : names) {
    quoted.push_back(fmt::format("`{}`", name));
  }
  // A single name takes the list form too, as "one of `a`".
  if (quoted.size() == 2) {
    return quoted[0] + " or " + quoted[1];
  }
  return fmt::format("one of {}", fmt::join(quoted, ", "));
}

namespace {

std::string expected_keys(std::span<const FieldSpec> fields) {
  std::vector<std::string_view> names;
  names.reserve(fields.size());
  for (const FieldSpec& field : fields) {
    names.push_back(field.key);
  }
  return expected_names(names);
}

void read_array_form(const Value& v, std::string_view struct_name,
                     std::span<const FieldSpec> fields,
                     const std::function<void(std::size_t, const Value&)>& read_field) {
  const Array& items = v.as_array();
  const std::size_t given = std::min(items.size(), fields.size());
  // Elements are read in order, so a fault in one comes before the count is judged.
  for (std::size_t i = 0; i < given; ++i) {
    read_field(i, items[i]);
  }
  for (std::size_t i = given; i < fields.size(); ++i) {
    // Only Default fields may be missing here; an absent Optional one is refused as well. The
    // reported length is the index of the missing field: one element against Required, Default,
    // Required reports 2.
    if (fields[i].presence != Presence::Default) {
      fail_at(v.end_offset(), fmt::format("invalid length {}, expected struct {} with {} elements",
                                          i, struct_name, fields.size()));
    }
  }
  if (items.size() <= fields.size()) {
    return;
  }
  // Tested before the form, so a set-aside value gets this message in the text form too.
  if (set_aside) {
    fail_at(v.end_offset(), fmt::format("invalid length {}, expected {} elements in sequence",
                                        items.size(), fields.size()));
  }
  if (current_form == Form::Text) {
    // Points at the first surplus element; with two fields and [1,2,3] that is the 3, which is
    // never passed to read_field.
    fail_at(items[fields.size()].offset(), "trailing characters");
  }
  fail_at(v.end_offset(),
          fmt::format("invalid length {}, expected fewer elements in array", items.size()));
}

} // namespace

void read_closed_record(const Value& v, std::string_view struct_name,
                        std::span<const FieldSpec> fields,
                        const std::function<void(std::size_t, const Value&)>& read_field,
                        UnknownKeys unknown) {
  // `unknown` has no effect on arrays, so surplus elements are refused even when unknown keys are
  // ignored.
  if (v.is_array()) {
    read_array_form(v, struct_name, fields, read_field);
    return;
  }
  if (!v.is_object()) {
    fail_type(v, fmt::format("struct {}", struct_name));
  }
  std::vector<bool> seen(fields.size(), false);
  for (const Member* member : members_in_reading_order(v.as_object())) {
    // The table size stands for "not found".
    std::size_t index = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == member->key) {
        index = i;
        break;
      }
    }
    if (index == fields.size()) {
      // Skipped before the duplicate check, so a repeated unknown key is passed over as well.
      if (unknown == UnknownKeys::ignore) {
        continue;
      }
      fail_at(member->key_offset,
              fmt::format("unknown field `{}`, expected {}", member->key, expected_keys(fields)));
    }
    // Checked before reading, so read_field runs at most once per field and a repeat is reported
    // ahead of any fault in its value.
    if (seen[index]) {
      fail_at(member->key_offset, fmt::format("duplicate field `{}`", member->key));
    }
    seen[index] = true;
    read_field(index, member->value);
  }
  // Judged after the last key: the first absent required key in table order.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) {
      fail_at(v.end_offset(), fmt::format("missing field `{}`", fields[i].key));
    }
  }
}

} // namespace zorlan::core::json
