/*
 * Turns a PartialMetadata into compact JSON and back, which lets the entity tag and total length
 * of an unfinished download outlive the process. Null means an absent value in both directions, so
 * empty fields survive the round trip.
 */
#include "updates/partial_metadata.h"

#include "core/json_read.h"
#include "core/json_writer.h"

#include <array>

namespace zorlan::updates {

std::string write_partial_metadata(const PartialMetadata& metadata) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("etag");
  writer.optional_string(metadata.etag ? &*metadata.etag : nullptr);
  writer.key("total");
  if (metadata.total) {
    writer.unsigned_integer(*metadata.total);
  } else {
    writer.null();
  }
  writer.end_object();
  return out;
}

std::optional<PartialMetadata> read_partial_metadata(std::string_view text) {
  // A name's position here is the field number the lambda receives: 0 is the tag, 1 the total.
  static constexpr std::array<std::string_view, 2> kFields{"etag", "total"};
  auto read = core::json::read_document<PartialMetadata>(text, [](const core::json::Value& v) {
    PartialMetadata metadata;
    core::json::read_record(v, "PartialMetadata", kFields,
                            [&](std::size_t field, const core::json::Value& value) {
                              if (field == 0) {
                                metadata.etag = core::json::read_optional_string(value);
                              } else if (!value.is_null()) {
                                metadata.total = core::json::read_u64(value);
                              }
                            });
    return metadata;
  });
  // The reader's message is dropped here; a caller learns only that there is no usable record.
  if (!read) {
    return std::nullopt;
  }
  return std::move(read).value();
}

} // namespace zorlan::updates
