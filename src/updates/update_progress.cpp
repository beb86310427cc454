/*
 * Turns a progress event into compact JSON text, with the byte counts written for the downloading
 * phase alone.
 */
#include "updates/update_progress.h"

#include "core/json_writer.h"

namespace zorlan::updates {

std::string progress_event_json(const UpdateProgressEvent& event) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("phase");
  switch (event.phase) {
  case UpdateProgressEvent::Phase::Downloading:
    writer.string("downloading");
    writer.key("downloaded");
    writer.unsigned_integer(event.downloaded);
    writer.key("total");
    // An unknown total is written as null, so the key is present in every downloading message: 10
    // bytes without a total give {"phase":"downloading","downloaded":10,"total":null}.
    if (event.total) {
      writer.unsigned_integer(*event.total);
    } else {
      writer.null();
    }
    break;
  case UpdateProgressEvent::Phase::Verifying:
    writer.string("verifying");
    break;
  case UpdateProgressEvent::Phase::Extracting:
    writer.string("extracting");
    break;
  case UpdateProgressEvent::Phase::Replacing:
    writer.string("replacing");
    break;
  }
  writer.end_object();
  return out;
}

} // namespace zorlan::updates
