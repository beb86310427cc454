/*
 * Cuts a request's path before its query or fragment, without copying.
 */
#include "app/web/url_path.h"

namespace zorlan::app::web {

std::string_view strip_query(std::string_view url_path) {
  return url_path.substr(0, url_path.find_first_of("?#"));
}

} // namespace zorlan::app::web
