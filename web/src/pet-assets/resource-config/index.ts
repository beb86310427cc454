// The species' active resource configuration: fetched, monitored, stored, handed to the pet
// window, and measured against a pet's local media.
export {
  fetchActiveResourceConfig,
  type FetchActiveResourceConfig,
  type ResourceConfigFetchResult,
} from './fetchActiveResourceConfig';
export { type ConfigIdentity, resourceConfigIdentity } from './identity';
export {
  type MainResourceConfig,
  type MainResourceConfigOptions,
  type ResourceConfigs,
  startMainResourceConfig,
} from './mainWindow';
export {
  ASSISTANT_POSE_SLOTS,
  ASSISTANT_VIDEO_SLOTS,
  BUILT_IN_POSE_SLOTS,
  type CachedSkillAssets,
  cachedSkillAssetsSchema,
  BUILT_IN_VIDEO_SLOTS,
  builtInMediaComplete,
  type ConfigArgument,
  displayCriticalVideoSlots,
  type GenerationFlags,
  localSlotsOf,
  type MediaPet,
  type MediaProgress,
  type MediaState,
  missingRequiredAssets,
  petMediaProgress,
  petMediaState,
  SKILL_POSE_SLOTS,
  slotOfPath,
  STAGE_ONE_VIDEO_SLOTS,
} from './media';
export {
  activeResourceConfigMonitor,
  type ResourceConfigCheckReason,
  type ResourceConfigMonitor,
  type ResourceConfigMonitorOptions,
} from './monitor';
export {
  type ActiveResourceConfig,
  activeResourceConfig,
  type ResourceAsset,
  SPECIES,
  type Species,
} from './schema';
export { loadStoredResourceConfigs, saveStoredResourceConfigs } from './store';
export {
  CONFIG_CHANGED_EVENT,
  CONFIG_REQUEST_EVENT,
  followPetWindowConfig,
  serveConfigsToPetWindow,
} from './windowBridge';
