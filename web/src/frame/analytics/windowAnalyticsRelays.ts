// The main window's end of the analytics relays from the other windows: each payload is
// checked and tracked under its analytics name; the handshakes are answered.
import { z } from 'zod';

import { checkPayload, emitTo, listen, type UnlistenFn } from '../bridge';
import { PET_DISPLAY_RELAY, PLAYBACK_DIAGNOSTIC_RELAY } from './mainWindowRelay';
import { track } from './pageAnalytics';

type Track = (name: string, properties: Record<string, unknown>) => void;

const scalar = z.union([z.string(), z.number().refine(Number.isFinite), z.boolean(), z.null()]);
const value = z.union([scalar, z.array(scalar), z.record(z.string(), z.unknown())]);
const SNAKE = /^[a-z][a-z0-9_]*$/;
const CAMEL = /^[a-z][A-Za-z0-9]*$/;

const fields = (keyPattern: RegExp) =>
  z.record(z.string(), value).refine((record) => {
    const keys = Object.keys(record);
    return keys.length <= 200 && keys.every((key) => keyPattern.test(key));
  });

const WELLNESS_EVENTS = {
  'resources-ready': 'wellness_resources_ready',
  'scheduler-snapshot': 'wellness_scheduler_snapshot',
  'invitation-triggered': 'wellness_invitation_triggered',
  'invitation-requested': 'wellness_invitation_requested',
  'invitation-failed': 'wellness_invitation_failed',
  'bubble-view': 'wellness_bubble_view',
  'bubble-click': 'wellness_bubble_click',
  'activity-view': 'wellness_activity_view',
  'activity-completed': 'wellness_activity_completed',
  'activity-failed': 'wellness_activity_failed',
  exit: 'wellness_exit',
} as const;

const PET_DISPLAY_EVENTS = {
  'attempt-started': 'pet_display_attempt_started',
  checkpoint: 'pet_display_checkpoint',
  'attempt-finished': 'pet_display_attempt_finished',
} as const;

const wellnessPayload = z
  .object({ kind: z.enum(Object.keys(WELLNESS_EVENTS) as [keyof typeof WELLNESS_EVENTS]) })
  .and(fields(CAMEL));
const petDisplayPayload = z
  .object({
    kind: z.enum(Object.keys(PET_DISPLAY_EVENTS) as [keyof typeof PET_DISPLAY_EVENTS]),
    attempt_id: z.string().min(1),
    pet_id: z.string().min(1).nullable(),
  })
  .and(fields(SNAKE));
const playbackPayload = z.object({ kind: z.literal('playback-diagnostic') }).and(fields(SNAKE));
const invitePayload = z.strictObject({
  kind: z.literal('first-visible'),
  petId: z.string().min(1),
  timestamp: z.int().min(1).max(Number.MAX_SAFE_INTEGER),
});
const optionalText = z.string().nullable();
const interactionPayload = z.strictObject({
  blocker_experience: optionalText,
  blocker_phase: optionalText,
  entry: optionalText,
  intent_id: optionalText,
  occurred_at_ms: z.int().min(0),
  pet_id: optionalText,
  reason: optionalText,
  skill: optionalText,
  stage: optionalText,
  unavailable_detail: optionalText,
});
const menuPayload = fields(SNAKE);

export function snakeCase(key: string): string {
  return key.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

function withoutKind(payload: Record<string, unknown>): Record<string, unknown> {
  const { kind: _kind, ...rest } = payload;
  return rest;
}

interface Relay {
  event: string;
  handle(payload: unknown): void;
}

export function relayHandlers(record: Track = track): Relay[] {
  const invitedPets = new Set<string>();
  const answerHello = (ready: string, windows: readonly string[]) => () => {
    for (const label of windows) {
      emitTo(label, ready).catch(() => {});
    }
  };
  return [
    {
      event: 'wellness://analytics',
      handle(payload) {
        const parsed = checkPayload(wellnessPayload, payload, '[analytics] ignored invalid Wellness payload');
        if (parsed !== undefined) {
          const properties = Object.fromEntries(
            Object.entries(withoutKind(parsed)).map(([key, entry]) => [snakeCase(key), entry]),
          );
          record(WELLNESS_EVENTS[parsed.kind], properties);
        }
      },
    },
    {
      event: PET_DISPLAY_RELAY.event,
      handle(payload) {
        const parsed = checkPayload(petDisplayPayload, payload, '[analytics] ignored invalid pet display payload');
        if (parsed !== undefined) {
          record(PET_DISPLAY_EVENTS[parsed.kind], withoutKind(parsed));
        }
      },
    },
    { event: PET_DISPLAY_RELAY.hello, handle: answerHello(PET_DISPLAY_RELAY.ready, ['pet']) },
    {
      event: PLAYBACK_DIAGNOSTIC_RELAY.event,
      handle(payload) {
        const parsed = checkPayload(playbackPayload, payload, '[analytics] ignored invalid playback diagnostic');
        if (parsed !== undefined) {
          record('media_playback_diagnostic', withoutKind(parsed));
        }
      },
    },
    {
      event: PLAYBACK_DIAGNOSTIC_RELAY.hello,
      handle: answerHello(PLAYBACK_DIAGNOSTIC_RELAY.ready, ['pet', 'screensaver']),
    },
    {
      event: 'invite://analytics',
      handle(payload) {
        const parsed = checkPayload(invitePayload, payload, '[analytics] ignored invalid Invite payload');
        if (parsed !== undefined && !invitedPets.has(parsed.petId)) {
          invitedPets.add(parsed.petId);
          record('invite_first_visible', { timestamp: parsed.timestamp });
        }
      },
    },
    {
      event: 'skills://interaction-diagnostic',
      handle(payload) {
        const parsed = checkPayload(interactionPayload, payload, '[skills:diagnostic] ignored invalid interaction payload');
        if (parsed !== undefined) {
          record('skill_interaction_diagnostic', parsed);
        }
      },
    },
    {
      event: 'skills://menu-diagnostic',
      handle(payload) {
        const parsed = checkPayload(menuPayload, payload, '[skills:menu:diagnostic] ignored invalid payload');
        if (parsed !== undefined) {
          record('skill_menu_diagnostic', parsed);
        }
      },
    },
  ];
}

// The main window's start-up step: listens until the surface unmounts.
export function windowAnalyticsRelays(): () => void {
  let stopped = false;
  const releases: UnlistenFn[] = [];
  for (const relay of relayHandlers()) {
    listen(relay.event, ({ payload }) => relay.handle(payload)).then(
      (release) => (stopped ? void release() : releases.push(release)),
      (error: unknown) => console.warn(`[analytics] failed to listen to ${relay.event}:`, error),
    );
  }
  return () => {
    stopped = true;
    for (const release of releases.splice(0)) {
      void release();
    }
  };
}
