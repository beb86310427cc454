export { type WellnessConfigSource, type WellnessConfigState } from './cache';
export { startWellnessConfigFollower, subscribeWellnessConfig, wellnessConfigState } from './follower';
export {
  DEFAULT_WELLNESS_CONFIG,
  SUPPORTED_EVENT_IDS,
  type SupportedEventId,
  type WellnessConfig,
} from './schema';
