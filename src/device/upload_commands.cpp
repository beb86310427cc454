#include "device/upload_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "device/access_commands.h"
#include "device/service_addresses.h"
#include "device/upload.h"

#include <any>

namespace zorlan::device {

core::Status bind_upload_commands(app::commands::Dispatcher& d, UploadCommandOptions options) {
  d.add_record_reader("FsUploadArgs",
                      [](const core::json::Value& v) { return std::any(read_fs_upload_args(v)); });
  if (options.storage_base_url.empty()) {
    options.storage_base_url = std::string(storage_base_url());
  }
  // The read and a request of up to ten minutes hold their thread: the transfer lane, where the
  // application's quit cancels it.
  return d.bind(
      "device_fs_upload",
      [options](app::commands::Call& call) {
        auto confinement = confinement_for(call.app());
        if (!confinement) {
          return app::commands::reject_record(confinement.error().to_json());
        }
        // Argument 1, the page's list of roots, is read and ignored: the stored grants are
        // the whole permission.
        const UploadIdentity identity{call.text(2), call.text(3), call.text(4)};
        const UploadOptions upload{options.storage_base_url, &call.app().clock(),
                                   std::chrono::milliseconds(600'000), options.before_read};
        auto result =
            device_fs_upload(call.record<FsUploadArgs>(0), *confinement, identity, upload);
        return result ? app::commands::resolve(*result)
                      : app::commands::reject_record(result.error().to_json());
      },
      app::commands::Lane::transfer);
}

} // namespace zorlan::device
