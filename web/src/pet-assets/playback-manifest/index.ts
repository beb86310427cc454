// The pet window's playback manifest: fetched per species, kept as last known good, refused
// copies remembered, refreshed every 5 minutes.
export {
  fetchPlaybackManifest,
  type FetchPlaybackManifest,
  type PlaybackManifestFetchResult,
  type RejectionReason,
} from './fetchPlaybackManifest';
export {
  MANIFEST_REFRESH_MS,
  type ManifestState,
  type PlaybackManifestFollower,
  startPlaybackManifestFollower,
} from './follower';
export {
  type ConvertManifest,
  type PlaybackPeriod,
  type PlaybackRuntime,
  toPlaybackRuntime,
} from './runtimeForm';
export {
  type ManifestIdentity,
  manifestIdentity,
  type ManifestResponse,
  manifestResponse,
} from './schema';
export {
  checkLkgRecord,
  checkRejectedRecord,
  type LkgRecord,
  manifestStore,
  type ManifestStore,
  type RejectedRecord,
} from './store';
export { usePlaybackManifest } from './usePlaybackManifest';
