// The page's wellness configuration: loaded and refreshed by the main and pet windows' start-up
// step, read by the pet's invitation scheduler.
import { localArea } from '../../frame/storage';
import { DEFAULT_CONFIG_STATE, type WellnessConfigState } from './cache';
import { fetchWellnessConfig } from './fetchConfig';
import { startConfigRefresher } from './refresher';

type Listener = (state: WellnessConfigState) => void;

let current: WellnessConfigState = DEFAULT_CONFIG_STATE;
const listeners = new Set<Listener>();

export function wellnessConfigState(): WellnessConfigState {
  return current;
}

export function subscribeWellnessConfig(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function publish(state: WellnessConfigState): void {
  current = state;
  for (const listener of [...listeners]) listener(state);
}

// Started once per window; the returned function stops the refresher and its browser signals.
export function startWellnessConfigFollower(): () => void {
  const refresher = startConfigRefresher({
    area: localArea,
    fetchConfig: fetchWellnessConfig,
    now: Date.now,
    onState: publish,
  });
  publish(refresher.state());
  const onSignal = () => refresher.checkIfDue();
  const onVisibility = () => {
    if (document.visibilityState === 'visible') refresher.checkIfDue();
  };
  window.addEventListener('online', onSignal);
  window.addEventListener('focus', onSignal);
  document.addEventListener('visibilitychange', onVisibility);
  return () => {
    window.removeEventListener('online', onSignal);
    window.removeEventListener('focus', onSignal);
    document.removeEventListener('visibilitychange', onVisibility);
    refresher.stop();
  };
}
