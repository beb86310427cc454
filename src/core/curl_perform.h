#pragma once

// Runs one prepared libcurl transfer on the calling thread, through a multi handle of its own so
// that it notices cancellation (core/cancellation.h) within a tenth of a second, even while the
// server sends nothing at all.

#include <chrono>
#include <curl/curl.h>

namespace zorlan::core {

// How often a silent transfer looks at its cancellation.
inline constexpr std::chrono::milliseconds kTransferCancelCheck{100};

// As curl_easy_perform(), and CURLE_ABORTED_BY_CALLBACK once the thread's work is cancelled.
CURLcode perform_cancellable(CURL* easy);

} // namespace zorlan::core
