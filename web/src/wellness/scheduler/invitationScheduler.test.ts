// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../../frame/diagnostics/testing/memoryArea';
import { featureKeys, frameKeys } from '../../frame/storage';
import { DEFAULT_WELLNESS_CONFIG, type WellnessConfig } from '../config/schema';
import type { RequestOutcome } from '../petRun/petRun';
import { IDLE, type RunState } from '../petRun/runReducer';
import type { SchedulerMessage } from './analytics';
import type { ReportMessage } from './reports';
import {
  type InvitationRun,
  InvitationScheduler,
  RETRY_GATE_MS,
  type SchedulerDeps,
  type SchedulerInputs,
} from './invitationScheduler';

const MINUTE = 60_000;

// Only stretch may be offered, with a 30 s bubble and no first-bubble wait unless a test says so.
const CONFIG: WellnessConfig = {
  ...DEFAULT_WELLNESS_CONFIG,
  scheduler: { ...DEFAULT_WELLNESS_CONFIG.scheduler, firstBubbleDelaySec: 0, blockedPeriodIds: [] },
};

const INPUTS: SchedulerInputs = {
  config: CONFIG,
  preferenceEnabled: true,
  frequency: 'balanced',
  petId: 'mochi',
  petHidden: false,
  readyEventIds: new Set(['stretch']),
  mediaReady: true,
  periodId: 'T5',
  insideSleepWindow: false,
  updatePromptOnly: false,
  inAlertPose: false,
  report: {
    configSource: 'fetched',
    configVersion: 4,
    manifestHash: null,
    pending: { eventIds: ['co-breathe'], slots: ['34-idle-meditation-breath'], reasons: ['unknown'] },
    totalActivityCount: 2,
  },
};

// A run that takes each request as the test says: a run number, or a refusal.
class FakeRun implements InvitationRun {
  state: RunState = IDLE;
  answer: RequestOutcome = 1;
  readonly calls: string[] = [];
  private readonly listeners = new Set<(state: RunState) => void>();
  current = () => this.state;
  subscribe(listener: (state: RunState) => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  set(state: RunState) {
    this.state = state;
    for (const listener of this.listeners) listener(state);
  }
  async request(intent: { eventId: string }) {
    this.calls.push(`request ${intent.eventId}`);
    if (this.answer === 'busy') return 'busy' as const;
    this.set({ phase: 'invitation-preparing', runId: 1, intent, returnTarget: { x: 0, y: 0 } });
    await Promise.resolve();
    if (this.answer === 'failed') {
      this.set(IDLE);
    } else {
      this.set({
        phase: 'invitation-visible',
        runId: 1,
        returnTarget: { x: 0, y: 0 },
        eventId: intent.eventId,
        invitation: { eventId: intent.eventId, title: 't', description: 'd' },
      });
    }
    return this.answer;
  }
  async join(runId: number) {
    this.calls.push(`join ${runId}`);
  }
  async timeout(runId: number) {
    this.calls.push(`timeout ${runId}`);
  }
  withdraw(runId: number) {
    this.calls.push(`withdraw ${runId}`);
    this.set(IDLE);
  }
}

let run: FakeRun;
let sent: SchedulerMessage[];
let reports: ReportMessage[];
let area: ReturnType<typeof memoryArea>;
let idle: () => Promise<unknown>;
let scheduler: InvitationScheduler | null;

function start(inputs: Partial<SchedulerInputs> = {}, deps: Partial<SchedulerDeps> = {}): InvitationScheduler {
  scheduler = new InvitationScheduler(
    {
      run,
      sampleIdle: () => idle(),
      monotonicNow: Date.now,
      wallNow: Date.now,
      random: () => 0.5,
      newRequestId: () => `req-${sent.length}`,
      send: (message) =>
        message.kind === 'resources-ready' || message.kind === 'scheduler-snapshot'
          ? reports.push(message as ReportMessage)
          : sent.push(message as SchedulerMessage),
      area,
      invitationFor: (eventId) => ({ eventId, title: 'Stretch', description: 'Reach up' }),
      returnTarget: () => ({ x: 0, y: 0 }),
      ...deps,
    },
    { ...INPUTS, ...inputs },
  );
  return scheduler;
}

const kinds = () => sent.map((message) => message.kind);

beforeEach(() => {
  vi.useFakeTimers();
  run = new FakeRun();
  sent = [];
  reports = [];
  area = memoryArea();
  idle = () => Promise.resolve({ available: true, idleMs: 1000 });
  scheduler = null;
});

afterEach(() => {
  scheduler?.stop();
  vi.useRealTimers();
});

describe('the first invitation', () => {
  it('waits for the first-bubble delay of eligible time, then invites and shows the bubble', async () => {
    const config = { ...CONFIG, scheduler: { ...CONFIG.scheduler, firstBubbleDelaySec: 180 } };
    const s = start({ config });
    expect(s.currentDecision()).toMatchObject({ phase: 'waiting', blocker: 'first-bubble-delay' });
    // Hidden time does not count.
    s.update({ ...INPUTS, config, petHidden: true });
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    s.update({ ...INPUTS, config });
    await vi.advanceTimersByTimeAsync(170_000);
    expect(run.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(11_000);
    expect(run.calls).toEqual(['request stretch']);
    expect(s.bubbleView()).toEqual({ phase: 'visible', eventId: 'stretch' });
    expect(kinds()).toEqual(['invitation-triggered', 'invitation-requested', 'bubble-view']);
    expect(sent[0]).toMatchObject({ triggerSource: 'first_bubble' });
    expect(sent[2]).toMatchObject({ firstOrRepeat: 'first', entry: 'stretch', bubbleDurationMs: 30_000 });
    expect(area.values.get(featureKeys.wellnessBubbleShown)).toBe('true');
  });

  it('a click joins: the session blocks invitations until the run is back, then the timer starts over', async () => {
    const s = start();
    await vi.advanceTimersByTimeAsync(0);
    s.clickBubble();
    expect(run.calls).toEqual(['request stretch', 'join 1']);
    expect(kinds().at(-1)).toBe('bubble-click');
    expect(area.values.get(frameKeys.wellnessSurveyQualified)).toBe('true');
    const qualifiedAt = area.values.get(frameKeys.wellnessSurveyQualifiedAt);
    expect(qualifiedAt).toBeDefined();
    expect(s.bubbleView().phase).toBe('exiting');
    await vi.advanceTimersByTimeAsync(150);
    expect(s.bubbleView().phase).toBe('hidden');
    run.set({ phase: 'fullscreen', runId: 1, returnTarget: { x: 0, y: 0 }, eventId: 'stretch', overlayGeneration: 3 });
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(s.currentDecision()).toMatchObject({ phase: 'blocked', blocker: 'wellness-session' });
    run.set(IDLE);
    expect(s.currentDecision()).toMatchObject({ phase: 'waiting', blocker: 'activity-threshold', progressMs: 0 });
    // A second join keeps the first qualification time.
    expect(area.values.get(frameKeys.wellnessSurveyQualifiedAt)).toBe(qualifiedAt);
  });

  it('a timed-out bubble resets the counters without the retry gate', async () => {
    const s = start();
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(run.calls).toEqual(['request stretch', 'timeout 1']);
    expect(s.bubbleView().phase).toBe('exiting');
    run.set(IDLE);
    await vi.advanceTimersByTimeAsync(150);
    expect(s.bubbleView().phase).toBe('hidden');
    expect(s.timerState()).toMatchObject({ continuousActiveMs: 0, lastSampleAtMs: null });
    expect(s.currentDecision().blocker).toBe('activity-threshold');
    expect(kinds()).not.toContain('invitation-failed');
  });
});

describe('failed invitations', () => {
  it.each<[RequestOutcome, string, boolean]>([
    ['failed', 'invitation_playback_failed', true],
    ['busy', 'playback_busy', false],
  ])('a request answered %s reports %s (retry gate: %s)', async (answer, reason, gated) => {
    run.answer = answer;
    const s = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.filter((m) => m.kind === 'invitation-failed')).toEqual([
      { kind: 'invitation-failed', reason, requestId: 'req-0' },
    ]);
    expect(s.bubbleView().phase).toBe('hidden');
    if (gated) {
      expect(s.currentDecision()).toMatchObject({ phase: 'waiting', blocker: 'invitation-retry' });
      run.answer = 1;
      await vi.advanceTimersByTimeAsync(RETRY_GATE_MS - 2000);
      expect(run.calls).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(2000);
      expect(run.calls).toHaveLength(2);
    }
  });

  it('does not invite while a skill holds the pet', async () => {
    let held = true;
    start({}, { petHolds: { skillHoldsPet: () => held, dailyMediaReloading: () => false } });
    await vi.advanceTimersByTimeAsync(5000);
    expect(run.calls).toEqual([]);
    held = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect(run.calls).toEqual(['request stretch']);
  });

  it('the retry gate holds only the pet it was set for', async () => {
    run.answer = 'failed';
    const s = start();
    await vi.advanceTimersByTimeAsync(0);
    run.answer = 1;
    s.update({ ...INPUTS, petId: 'biscuit' });
    expect(run.calls).toEqual(['request stretch', 'request stretch']);
  });

  it.each<[string, Partial<SchedulerInputs> | null, string | null, string]>([
    ['wellness switched off', { preferenceEnabled: false }, null, 'presentation_blocked'],
    ['a blocked day period', { insideSleepWindow: true }, null, 'presentation_blocked'],
    ['the pet hidden', { petHidden: true }, null, 'presentation_blocked'],
    ['the screen locked', null, 'locked', 'presentation_blocked'],
    ['the event no longer ready', { readyEventIds: new Set(['drink-water']) }, null, 'presentation_blocked'],
    ['the media lost', { mediaReady: false }, null, 'resources_unavailable'],
  ])('%s withdraws a visible invitation', async (_name, change, systemState, reason) => {
    const s = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.bubbleView().phase).toBe('visible');
    if (change !== null) s.update({ ...INPUTS, ...change });
    if (systemState !== null) s.setSystemState(systemState);
    expect(run.calls).toEqual(['request stretch', 'withdraw 1']);
    expect(s.bubbleView().phase).toBe('hidden');
    expect(sent.filter((m) => m.kind === 'invitation-failed')).toEqual([
      { kind: 'invitation-failed', reason, requestId: 'req-0' },
    ]);
    // Only a loss of media sets the retry gate.
    expect(s['retryGate'] !== null).toBe(reason === 'resources_unavailable');
  });
});

describe('what holds an invitation back', () => {
  // Past the reminder rows, the pet not yet in its alert pose is what is left.
  it.each([
    [45_000, 'reminder-imminent'],
    [61_000, 'pet-transition'],
  ])('a reminder due in %i ms: blocker %s', async (dueInMs, blocker) => {
    run.answer = 'busy';
    const s = start();
    s.setReminderTiming({ nextTriggerAtMs: Date.now() + dueInMs, deliveryVisible: false });
    expect(s.currentDecision().blocker).toBe(blocker);
  });

  it('follows only the three system states; "active" again resets the counters', async () => {
    area.write(featureKeys.wellnessBubbleShown, 'true');
    const s = start();
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(s.timerState().continuousActiveMs).toBe(5 * MINUTE);
    s.setSystemState('hibernating');
    expect(s.timerState().continuousActiveMs).toBe(5 * MINUTE);
    s.setSystemState('active');
    expect(s.timerState().continuousActiveMs).toBe(0);
    s.setSystemState('sleeping');
    expect(s.currentDecision()).toMatchObject({ phase: 'blocked', blocker: 'system-paused' });
  });

  it('hiding the pet pauses sampling and keeps the counters; a new frequency applies at once', async () => {
    area.write(featureKeys.wellnessBubbleShown, 'true');
    const samples = vi.fn(() => Promise.resolve({ available: true, idleMs: 1000 }));
    idle = samples;
    const s = start();
    await vi.advanceTimersByTimeAsync(20 * MINUTE);
    expect(s.timerState().continuousActiveMs).toBe(20 * MINUTE);
    s.update({ ...INPUTS, petHidden: true });
    const before = samples.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(samples.mock.calls.length).toBe(before);
    expect(s.currentDecision().blocker).toBe('pet-hidden');
    s.update({ ...INPUTS, frequency: 'more' });
    expect(s.timerState().continuousActiveMs).toBe(20 * MINUTE);
    // 21 minutes at "more": the first sample after the pause is a baseline, one more minute passes.
    await vi.advanceTimersByTimeAsync(0);
    expect(s.currentDecision()).toMatchObject({ blocker: 'activity-threshold', thresholdMs: 21 * MINUTE });
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(run.calls).toEqual(['request stretch']);
    expect(sent[0]).toMatchObject({ triggerSource: 'continuous_active' });
    // The switch turned off and on starts the count again.
    s.update({ ...INPUTS, frequency: 'more', preferenceEnabled: false });
    s.update({ ...INPUTS, frequency: 'more' });
    expect(s.timerState().continuousActiveMs).toBe(0);
  });

  it('an unavailable idle time invites after two hours of eligible time', async () => {
    area.write(featureKeys.wellnessBubbleShown, 'true');
    idle = () => Promise.reject(new Error('no idle time'));
    const s = start();
    await vi.advanceTimersByTimeAsync(119 * MINUTE);
    expect(s.currentDecision()).toMatchObject({ blocker: 'activity-threshold', triggerSource: 'fallback' });
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(run.calls).toEqual(['request stretch']);
  });

  it('drops an idle answer that arrives after the pet was hidden', async () => {
    area.write(featureKeys.wellnessBubbleShown, 'true');
    let answer: (value: unknown) => void = () => {};
    idle = () => new Promise((resolve) => (answer = resolve));
    const s = start();
    s.update({ ...INPUTS, petHidden: true });
    answer({ available: true, idleMs: 0 });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.timerState().lastSampleAtMs).toBeNull();
  });
});

describe('the scheduler reports', () => {
  it('reports the media ready once per pet, and a snapshot when the decision changes', async () => {
    const s = start({ mediaReady: false });
    await vi.advanceTimersByTimeAsync(5000);
    expect(reports.map((r) => r.kind)).toEqual(['scheduler-snapshot']);
    expect(reports[0]).toMatchObject({ blocker: 'resources_pending', progressMs: 0 });
    s.update({ ...INPUTS, mediaReady: true, report: { ...INPUTS.report, pending: { eventIds: [], slots: [], reasons: [] } } });
    await vi.advanceTimersByTimeAsync(1000);
    const ready = reports.find((r) => r.kind === 'resources-ready');
    expect(ready).toMatchObject({ petId: 'mochi', loadMs: 6000, readyActivityCount: 1, totalActivityCount: 2 });
    // Another pet and back: each is reported once.
    s.update({ ...INPUTS, petId: 'biscuit' });
    await vi.advanceTimersByTimeAsync(1000);
    s.update(INPUTS);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(reports.filter((r) => r.kind === 'resources-ready').map((r) => r.petId)).toEqual(['mochi', 'biscuit']);
  });
});
