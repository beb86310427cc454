// The invitation scheduler mounted by the pet view: it takes the window's settings, the
// published configuration, the pet's cached wellness media and its day schedule, follows the
// system state and the reminders, and answers the bubble to draw.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { invoke, ListenerScope } from '../../../frame/bridge';
import { useLocale } from '../../../frame/i18n';
import { localArea } from '../../../frame/storage';
import { startPetWelcome } from '../../../pet-assets/playback-manifest/petWelcome';
import type { PlaybackRuntime } from '../../../pet-assets/playback-manifest/runtimeForm';
import type { ActiveResourceConfig } from '../../../pet-assets/resource-config';
import { subscribeWellnessConfig, wellnessConfigState } from '../../../wellness/config';
import type { PetWellnessRun } from '../../../wellness/petRun/petRun';
import { sendSchedulerMessage } from '../../../wellness/scheduler/schedulerMessageSender';
import { currentPeriodId, periodBlocked } from '../../../wellness/scheduler/dayPeriod';
import { followReminderTiming, followSystemState } from '../../../wellness/scheduler/followers';
import {
  type BubbleView,
  InvitationScheduler,
  type SchedulerInputs,
} from '../../../wellness/scheduler/invitationScheduler';
import type { WellnessFrequency } from '../../../wellness/scheduler/thresholds';
import type { PetPlayback } from '../../../wellness/petRun/petPlayback';
import { schedulerReadiness } from './schedulerReadiness';

// The day period is looked at again this often.
const PERIOD_CHECK_MS = 30_000;
const HIDDEN: BubbleView = { phase: 'hidden', eventId: null };

export interface SchedulerViewInputs {
  readonly run: PetWellnessRun | null;
  readonly playback: PetPlayback | null;
  readonly petId: string | null;
  readonly petEnabled: boolean;
  readonly wellnessEnabled: boolean;
  readonly frequency: WellnessFrequency;
  readonly videoPaths: readonly string[];
  readonly resourceConfig: ActiveResourceConfig | null;
  readonly schedule: PlaybackRuntime | null;
  readonly updatePromptShown: boolean;
  // A skill plays, the pet walked off, or the skill menu is open: a due invitation waits.
  readonly skillHoldsPet: boolean;
  // The pet is drawn on the stage.
  readonly petDrawn: boolean;
}

function useNow(everyMs: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return now;
}

function useSettledPose(playback: PetPlayback | null) {
  return useSyncExternalStore(
    (listener) => playback?.subscribe(listener) ?? (() => {}),
    () => playback?.settledPose ?? null,
  );
}

export function usePetWellnessScheduler(view: SchedulerViewInputs): { bubble: BubbleView; join: () => void } {
  const { LL } = useLocale();
  const configState = useSyncExternalStore(subscribeWellnessConfig, wellnessConfigState);
  const config = configState.config;
  const now = useNow(PERIOD_CHECK_MS);
  const pose = useSettledPose(view.playback);

  const readiness = useMemo(
    () => schedulerReadiness(view.resourceConfig, view.videoPaths, config),
    [view.resourceConfig, view.videoPaths, config],
  );

  // A pet that has just moved in starts its welcome when it is first drawn; the welcome period
  // then applies for the schedule's welcome duration.
  const [welcome, setWelcome] = useState<{ petId: string; startedAtMs: number | null } | null>(null);
  const { petId, petDrawn } = view;
  useEffect(() => {
    if (petId !== null && petDrawn) {
      setWelcome({ petId, startedAtMs: startPetWelcome(localArea, petId, Date.now()) });
    }
  }, [petId, petDrawn]);
  const welcomeStartedAtMs = welcome !== null && welcome.petId === petId ? welcome.startedAtMs : null;
  const periodId = currentPeriodId(view.schedule, now, welcomeStartedAtMs);
  const inputs: SchedulerInputs = {
    config,
    preferenceEnabled: view.wellnessEnabled,
    frequency: view.frequency,
    petId: view.petId,
    petHidden: !view.petEnabled,
    readyEventIds: readiness.readyEventIds,
    mediaReady: readiness.ready,
    periodId,
    insideSleepWindow: periodBlocked(periodId, config.scheduler.blockedPeriodIds),
    updatePromptOnly: view.updatePromptShown,
    inAlertPose: pose === 'standAlert',
    report: {
      configSource: configState.source,
      configVersion: configState.version,
      manifestHash: view.schedule?.releaseId ?? null,
      pending: readiness.pending,
      totalActivityCount: readiness.totalActivityCount,
    },
  };
  const latest = useRef({ inputs, LL, skillHoldsPet: view.skillHoldsPet });
  latest.current = { inputs, LL, skillHoldsPet: view.skillHoldsPet };

  const [scheduler, setScheduler] = useState<InvitationScheduler | null>(null);
  const { run } = view;
  useEffect(() => {
    if (run === null) {
      return undefined;
    }
    const created = new InvitationScheduler(
      {
        run,
        sampleIdle: () => invoke('get_recent_input_activity'),
        monotonicNow: () => performance.now(),
        wallNow: Date.now,
        random: Math.random,
        newRequestId: () => crypto.randomUUID(),
        send: sendSchedulerMessage,
        area: localArea,
        invitationFor: (eventId) => {
          const texts = latest.current.LL.app.wellness.events;
          const event = texts[eventId as keyof typeof texts];
          return { eventId, title: event?.title() ?? '', description: event?.description() ?? '' };
        },
        // The pet comes back where it stands now.
        returnTarget: () => ({ x: window.screenX, y: window.screenY }),
        petHolds: {
          skillHoldsPet: () => latest.current.skillHoldsPet,
          // Nothing in this window reloads the daily media under the pet yet.
          dailyMediaReloading: () => false,
        },
      },
      latest.current.inputs,
    );
    const scope = new ListenerScope('wellness');
    followSystemState(scope, created);
    followReminderTiming(scope, created);
    setScheduler(created);
    return () => {
      scope.end();
      created.stop();
      setScheduler(null);
    };
  }, [run]);

  useEffect(() => {
    scheduler?.update(inputs);
  });

  const bubble = useSyncExternalStore(
    (listener) => scheduler?.subscribeBubble(listener) ?? (() => {}),
    () => scheduler?.bubbleView() ?? HIDDEN,
  );
  return { bubble, join: () => scheduler?.clickBubble() };
}
