// The view's wellness analytics for one generation: "activity-view" once, and one shared slot
// for whichever of completion, failure or exit comes first.
import { emitTo } from '../../frame/bridge';

export const WELLNESS_ANALYTICS_EVENT = 'wellness://analytics';

type EndKind = 'activity-completed' | 'activity-failed' | 'exit';

const FAILURE_LOGS: Record<EndKind | 'activity-view', string> = {
  'activity-view': '[analytics] failed to forward Wellness activity view',
  'activity-completed': '[analytics] failed to forward Wellness activity completion',
  'activity-failed': '[analytics] failed to forward Wellness activity failure',
  exit: '[analytics] failed to forward Wellness exit',
};

export interface WellnessAnalytics {
  view(): void;
  completed(): void;
  failed(reason: string): void;
  exit(durationSeconds: number): void;
  // Whether completion, failure or exit was already reported.
  readonly ended: boolean;
}

export function wellnessAnalytics(eventId: string | null): WellnessAnalytics {
  let viewed = false;
  let ended = false;
  const send = (kind: EndKind | 'activity-view', fields: Record<string, unknown>) => {
    if (eventId === null) {
      return;
    }
    emitTo('main', WELLNESS_ANALYTICS_EVENT, { kind, eventId, ...fields }).catch((error: unknown) =>
      console.warn(FAILURE_LOGS[kind], error),
    );
  };
  const end = (kind: EndKind, fields: Record<string, unknown> = {}) => {
    if (ended) {
      return;
    }
    ended = true;
    send(kind, fields);
  };
  return {
    view() {
      if (!viewed) {
        viewed = true;
        send('activity-view', {});
      }
    },
    completed() {
      if (viewed) {
        end('activity-completed');
      }
    },
    failed: (reason) => end('activity-failed', { reason }),
    exit: (durationSeconds) =>
      end('exit', { durationSeconds: Math.max(0, Math.round(durationSeconds)) }),
    get ended() {
      return ended;
    },
  };
}
