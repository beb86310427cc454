// Product analytics: the client, its relays between windows and the volume stages.
export {
  type AnalyticsSdk,
  loadAmplitudeSdk,
  SDK_OPTIONS,
} from './sdk';
export { ANALYTICS_EVENTS, type AnalyticsEventName, isCatalogued } from './catalogue';
export { type HeartbeatSample } from './analyticsClient';
export {
  type ConnectorAttemptSender,
  createConnectorAttemptSender,
  installConnectorAttemptListener,
  CONNECTOR_ATTEMPT_EVENT,
} from './connectorAttempts';
export {
  createMainWindowRelay,
  type MainWindowRelay,
  PET_DISPLAY_RELAY,
  PLAYBACK_DIAGNOSTIC_RELAY,
} from './mainWindowRelay';
export {
  createAppHeartbeatEventOptions,
  dispatchAppHeartbeat,
  dispatchRegistrationCompleted,
  dispatchSignInAttemptFinished,
  flushAnalytics,
  getAnalyticsUserId,
  identifyAnalyticsUser,
  initAnalytics,
  isAnalyticsReady,
  resetAnalyticsUser,
  track,
  trackFirstPetDisplay,
  trackNativeAppHeartbeatSample,
  trackNewRegistration,
} from './pageAnalytics';
export { analyticsPageServices, mainWindowAnalytics } from './pageServices';
export {
  claimSuperpowerEvent,
  installSuperpowerAnalyticsBridge,
  startGmailAnalyticsAttempt,
  SUPERPOWER_ANALYTICS_EVENT,
  trackSuperpower,
} from './superpower';
export { parseSuperpowerEvent, SUPERPOWER_REGISTRY } from './superpowerRegistry';
export {
  type PlaybackDiagnostic,
  reportPetPlaybackDiagnostic,
  resetPlaybackDiagnosticRelay,
  tryReportPetPlaybackDiagnostic,
} from './playbackDiagnostic';
export { windowAnalyticsRelays } from './windowAnalyticsRelays';
