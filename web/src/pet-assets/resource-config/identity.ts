// What decides whether a species' configuration changed for the windows that use it: its
// version and hash together with the playback sections the pet plays from.
import type { ActiveResourceConfig } from './schema';

export type ConfigIdentity = 'legacy' | 'unresolved' | string;

// null: never known; undefined: known to be missing.
export function resourceConfigIdentity(
  config: ActiveResourceConfig | null | undefined,
): ConfigIdentity {
  if (config === null) {
    return 'legacy';
  }
  if (config === undefined) {
    return 'unresolved';
  }
  const { daily, wellness } = config.resources;
  return [
    `v${config.schemaVersion}:${config.configHash}`,
    JSON.stringify(daily.playback),
    JSON.stringify(wellness.playback),
  ].join('\n');
}
