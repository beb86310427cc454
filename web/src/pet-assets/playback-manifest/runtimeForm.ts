// The pet window's form of a manifest: its day periods in order, covering the whole day. A
// manifest that cannot be put in this form is one the window cannot play.
import type { Species } from '../resource-config/schema';
import { type ManifestResponse, manifestIdentity } from './schema';

const MINUTES_PER_DAY = 1440;

export interface PlaybackPeriod {
  readonly id: string;
  readonly startMinutes: number;
  readonly endMinutes: number;
}

export interface PlaybackRuntime {
  readonly species: Species;
  readonly releaseId: string | null;
  readonly periods: readonly PlaybackPeriod[];
  readonly welcome: {
    readonly enabled: boolean;
    readonly durationSeconds: number;
    readonly periods: readonly string[];
  };
}

export type ConvertManifest<R> = (response: ManifestResponse) => R;

const DEFAULT_WELCOME = { enabled: true, durationSeconds: 3600, periods: ['T6'] } as const;

// Throws with the reason when the periods leave a gap, overlap, repeat an id, or a welcome
// names a period the day does not have.
export const toPlaybackRuntime: ConvertManifest<PlaybackRuntime> = (response) => {
  const { manifest } = response;
  const periods = [...manifest.daily.periods].sort((a, b) => a.startMinutes - b.startMinutes);
  let reached = 0;
  const ids = new Set<string>();
  for (const period of periods) {
    if (ids.has(period.id)) {
      throw new Error(`day period ${period.id} appears twice`);
    }
    ids.add(period.id);
    if (period.startMinutes !== reached || period.endMinutes <= period.startMinutes) {
      throw new Error(`day period ${period.id} does not continue the day at minute ${reached}`);
    }
    reached = period.endMinutes;
  }
  if (reached !== MINUTES_PER_DAY) {
    throw new Error(`day periods end at minute ${reached}, not at the end of the day`);
  }
  const welcome = manifest.daily.welcomePolicy ?? DEFAULT_WELCOME;
  for (const id of welcome.periods) {
    if (!ids.has(id)) {
      throw new Error(`welcome names unknown day period ${id}`);
    }
  }
  return {
    species: manifest.species,
    releaseId: manifestIdentity(response).releaseId,
    periods: periods.map(({ id, startMinutes, endMinutes }) => ({ id, startMinutes, endMinutes })),
    welcome: { ...welcome, periods: [...welcome.periods] },
  };
};
