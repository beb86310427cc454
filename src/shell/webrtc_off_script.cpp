/*
 * Builds the script object that pins the WebRTC constructors to undefined, and returns it by
 * value. It has no effect until the caller adds it to a page's or profile's script collection.
 */
#include "shell/webrtc_off_script.h"

namespace zorlan::shell {

QWebEngineScript webrtc_off_script() {
  QWebEngineScript script;
  script.setName(QStringLiteral("webrtc-off"));
  // Fixed, not merely deleted: a page cannot put them back either.
  script.setSourceCode(QStringLiteral(R"JS(;(function () {
  ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceCandidate',
   'RTCSessionDescription', 'RTCIceTransport', 'RTCDtlsTransport', 'RTCSctpTransport',
   'RTCRtpSender', 'RTCRtpReceiver', 'RTCRtpTransceiver', 'RTCCertificate'].forEach(function (name) {
    try {
      Object.defineProperty(window, name, { value: undefined, writable: false, configurable: false });
    } catch (error) {
      // Already fixed in this document.
    }
  });
})();
)JS"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The main world shares its window object with the page's own scripts; properties defined in an
  // isolated world would leave the page's globals untouched.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  return script;
}

} // namespace zorlan::shell
