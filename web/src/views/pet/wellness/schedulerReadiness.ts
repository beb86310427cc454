// The scheduler's view of the pet's wellness media: which enabled activities can be offered,
// and what the others lack.
import type { ActiveResourceConfig } from '../../../pet-assets/resource-config';
import type { WellnessConfig } from '../../../wellness/config';
import { wellnessMediaReadiness } from '../../../wellness/mediaReadiness';
import { enabledEventIds } from '../../../wellness/scheduler/enabledEvents';
import type { MediaPending } from '../../../wellness/scheduler/reports';
import { publishedClips } from '../../../wellness/petRun/petClips';

export interface SchedulerReadiness {
  readonly ready: boolean;
  readonly readyEventIds: ReadonlySet<string>;
  readonly pending: MediaPending;
  readonly totalActivityCount: number;
}

const NOT_CONFIGURED: MediaPending = { eventIds: [], slots: ['wellness'], reasons: ['not_configured'] };

export function schedulerReadiness(
  config: ActiveResourceConfig | null,
  videoPaths: readonly string[],
  wellness: WellnessConfig,
): SchedulerReadiness {
  const playback = config?.resources.wellness.playback;
  if (playback === undefined) {
    return { ready: false, readyEventIds: new Set(), pending: NOT_CONFIGURED, totalActivityCount: 0 };
  }
  const enabled = enabledEventIds(wellness);
  const media = wellnessMediaReadiness(playback, publishedClips(videoPaths), enabled);
  const entries = Object.entries(media.events).filter(([id]) => enabled.has(id));
  const readyEventIds = new Set(entries.filter(([, event]) => event?.ready === true).map(([id]) => id));
  const missing = [...media.handoffMissing, ...entries.flatMap(([, event]) => event?.missing ?? [])];
  return {
    ready: media.ready,
    readyEventIds,
    pending: {
      eventIds: entries.filter(([, event]) => event?.ready !== true).map(([id]) => id),
      slots: [...new Set(missing.map((m) => m.slot))],
      reasons: [...new Set(missing.map((m) => m.reason))],
    },
    totalActivityCount: entries.length,
  };
}
