// Whether the pet's media can carry a wellness break: the three hand-off clips, and every step
// of at least one enabled activity, cached. The alert pose needs no clip of its own: the pet
// reaches it by cutting to the invitation clip.
import type { ActiveResourceConfig } from '../pet-assets/resource-config/schema';

type WellnessPlayback = ActiveResourceConfig['resources']['wellness']['playback'];

export type WellnessEventId = WellnessPlayback['activities'][number]['activityId'];

// What the cache says of one video slot: its status word, and its file when it is ready.
export interface CachedClip {
  readonly status: string;
  readonly path: string | null;
}

export interface MissingSlot {
  readonly slot: string;
  readonly reason: string;
}

export interface EventReadiness {
  readonly ready: boolean;
  readonly missing: readonly MissingSlot[];
  // The activity's clips in order, each step `repeat` times; empty unless ready.
  readonly videoPaths: readonly string[];
}

export interface WellnessMediaReadiness {
  readonly ready: boolean;
  readonly handoffMissing: readonly MissingSlot[];
  readonly events: Readonly<Partial<Record<WellnessEventId, EventReadiness>>>;
}

function missingOf(slots: readonly string[], clips: ReadonlyMap<string, CachedClip>): MissingSlot[] {
  const missing: MissingSlot[] = [];
  for (const slot of new Set(slots)) {
    const clip = clips.get(slot);
    if (clip === undefined) {
      missing.push({ slot, reason: 'unknown' });
    } else if (clip.status !== 'ready' || clip.path === null) {
      missing.push({ slot, reason: clip.status === 'ready' ? 'no_path' : clip.status });
    }
  }
  return missing;
}

export function wellnessMediaReadiness(
  playback: WellnessPlayback,
  clips: ReadonlyMap<string, CachedClip>,
  enabledEvents: ReadonlySet<string>,
): WellnessMediaReadiness {
  const handoff = playback.handoff;
  const handoffMissing =
    handoff === null
      ? [{ slot: 'handoff', reason: 'not_configured' }]
      : missingOf(
          [handoff.invitationVideoSlot, handoff.joinExitVideoSlot, handoff.returnVideoSlot],
          clips,
        );
  const events: Partial<Record<WellnessEventId, EventReadiness>> = {};
  for (const activity of playback.activities) {
    const missing = missingOf(
      activity.steps.map((step) => step.videoSlot),
      clips,
    );
    const ready = missing.length === 0;
    events[activity.activityId] = {
      ready,
      missing,
      videoPaths: ready
        ? activity.steps.flatMap((step) =>
            Array.from({ length: step.repeat }, () => clips.get(step.videoSlot)?.path as string),
          )
        : [],
    };
  }
  const someEvent = Object.entries(events).some(
    ([eventId, event]) => enabledEvents.has(eventId) && event?.ready === true,
  );
  return { ready: handoffMissing.length === 0 && someEvent, handoffMissing, events };
}

// The events enabled until the wellness configuration is loaded: the built-in defaults.
export const DEFAULT_ENABLED_EVENTS: ReadonlySet<WellnessEventId> = new Set([
  'stretch',
  'drink-water',
  'co-breathe',
]);
