// The page's one drainer, made when the interface code loads (its first day is that day's).
import { invoke } from '../frame/bridge';
import { trackNativeAppHeartbeatSample } from '../frame/analytics';
import { createHeartbeatDrainer } from './heartbeatDrain';

export const pageHeartbeatDrainer = createHeartbeatDrainer({
  invoke: (command, args) => invoke(command, args),
  send: (batch) => trackNativeAppHeartbeatSample(batch),
  isOnline: () => navigator.onLine,
  now: () => Date.now(),
});
