// Server-side resources kept fresh by pushes and polling.
export { isNewerVersion } from './isNewerVersion';
export { pollBackoffDelay, type PollOptions, pollResource } from './pollResource';
export {
  type AccountListener,
  cancellationError,
  type ReleaseTarget,
  ResourceHub,
  resourceHub,
  type ResourceHubOptions,
} from './resourceHub';
export {
  parseResourceKey,
  releaseKey,
  type ReleasePlatform,
  RESOURCE_REFRESH_INTERVALS,
  resourceKey,
  type ResourceKeyParts,
  type ResourceKind,
} from './resourceKey';
export { readResourcePush, type ResourcePush } from './resourcePush';
