#pragma once

// The JSON forms of Settings: the record reader (file and command argument), the file's
// exact bytes, and the interface's compact view.

#include "app/settings.h"
#include "core/json.h"
#include "core/json_writer.h"
#include "core/result.h"

#include <string>
#include <string_view>

namespace zorlan::app {

// Missing keys take their defaults; unknown keys are skipped; "mainWindowGeometry" is a
// second name for "mainWindowPosition". Throws core::json::ReadError.
Settings read_settings(const core::json::Value& v);
core::Result<Settings, core::json::Error> parse_settings(std::string_view text);

// The settings file: pretty, 17 keys always ("userPets" and "userPetOverrides" only when
// not empty), no final line break.
std::string serialize_settings_file(const Settings& settings);

// The interface view: the file's keys less the two start-up bookkeeping keys, compact.
void write_settings_view(core::json::Writer& w, const Settings& settings);
std::string settings_view_json(const Settings& settings);

} // namespace zorlan::app
