/*
 * Drives a single easy handle through a temporary multi handle, alternating between moving data,
 * looking for the finished message, checking the thread's cancel token and waiting. The easy
 * handle stays the caller's to free.
 */
#include "core/curl_perform.h"

#include "core/cancellation.h"

namespace zorlan::core {

CURLcode perform_cancellable(CURL* easy) {
  if (cancellation_requested()) {
    return CURLE_ABORTED_BY_CALLBACK;
  }
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) {
    return CURLE_OUT_OF_MEMORY;
  }
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    bool done = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) {
      break;
    }
    // Checked only after the finished message, so a transfer that completed keeps its own result
    // even if cancellation arrived meanwhile.
    if (cancellation_requested()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(kTransferCancelCheck.count()),
                        nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // libcurl wants the easy handle detached before the multi handle is destroyed.
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

} // namespace zorlan::core
