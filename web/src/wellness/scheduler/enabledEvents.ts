import { SUPPORTED_EVENT_IDS, type WellnessConfig } from '../config/schema';
import type { WeightedEvent } from './weightedChoice';

const SUPPORTED: ReadonlySet<string> = new Set(SUPPORTED_EVENT_IDS);

// The configuration's events that may be offered, in configuration order, with their weights.
export function enabledEvents(config: WellnessConfig): WeightedEvent[] {
  return Object.entries(config.events)
    .filter(([id, event]) => event.enabled && SUPPORTED.has(id) && (config.triggerWeights[id] ?? 0) > 0)
    .map(([id]) => ({ id, weight: config.triggerWeights[id] ?? 0 }));
}

export function enabledEventIds(config: WellnessConfig): ReadonlySet<string> {
  return new Set(enabledEvents(config).map((event) => event.id));
}
