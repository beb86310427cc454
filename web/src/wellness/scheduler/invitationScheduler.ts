// The pet window's invitation scheduler: it feeds the activity timer, decides every second
// whether the pet may invite the user to a break, starts the pet's run with a weighted choice,
// shows the bubble for its time limit and follows the break to its end.
import type { StorageArea } from '../../frame/storage';
import { featureKeys, readFlag, writeFlag } from '../../frame/storage';
import { markWellnessQualified } from '../../surveys/surveyStorage';
import type { WellnessConfig } from '../config/schema';
import type { RequestOutcome } from '../petRun/petRun';
import type { Invitation, ReturnTarget, RunState, WellnessIntent } from '../petRun/runReducer';
import {
  applySample,
  createTimer,
  forgetLastSample,
  isRunning,
  readIdleAnswer,
  reset,
  type SystemState,
  type TimerState,
  withEnabled,
  withSleepWindow,
  withSystemState,
  withThresholds,
} from './activityTimer';
import { analyticsFrequency, type InvitationFailure, type SchedulerMessage, schedulerMessages } from './analytics';
import { type MediaPending, type ReportMessage, resourcesReady, SnapshotGate, snapshotOf } from './reports';
import { type Decision, decide } from './decision';
import { enabledEvents } from './enabledEvents';
import { type Thresholds, thresholdsFor, type WellnessFrequency } from './thresholds';
import { chooseEvent } from './weightedChoice';

export const TICK_MS = 1000;
export const SAMPLE_EVERY_MS = 60_000;
export const RETRY_GATE_MS = 60_000;
export const BUBBLE_EXIT_MS = 150;

export interface SchedulerInputs {
  readonly config: WellnessConfig;
  readonly preferenceEnabled: boolean;
  readonly frequency: WellnessFrequency;
  readonly petId: string | null;
  readonly petHidden: boolean;
  // The events whose activity media are cached for the current pet.
  readonly readyEventIds: ReadonlySet<string>;
  readonly mediaReady: boolean;
  readonly periodId: string | null;
  readonly insideSleepWindow: boolean;
  readonly updatePromptOnly: boolean;
  readonly inAlertPose: boolean;
  readonly report: SchedulerReportInputs;
}

// What the reports say beyond the decision.
export interface SchedulerReportInputs {
  readonly configSource: 'default' | 'cache' | 'fetched';
  readonly configVersion: number | null;
  readonly manifestHash: string | null;
  readonly pending: MediaPending;
  readonly totalActivityCount: number;
}

export interface ReminderTiming {
  // Wall-clock milliseconds of the next reminder, or null.
  readonly nextTriggerAtMs: number | null;
  readonly deliveryVisible: boolean;
}

// The pet's run as far as the scheduler drives it.
export interface InvitationRun {
  current(): RunState;
  subscribe(listener: (state: RunState) => void): () => void;
  request(intent: WellnessIntent, invitation: Invitation, returnTarget: ReturnTarget): Promise<RequestOutcome>;
  join(runId: number): Promise<void>;
  timeout(runId: number): Promise<void>;
  withdraw(runId: number): void;
}

export type BubblePhase = 'hidden' | 'visible' | 'exiting';

export interface BubbleView {
  readonly phase: BubblePhase;
  readonly eventId: string | null;
}

export interface SchedulerDeps {
  readonly run: InvitationRun;
  readonly sampleIdle: () => Promise<unknown>;
  readonly monotonicNow: () => number;
  readonly wallNow: () => number;
  readonly random: () => number;
  readonly newRequestId: () => string;
  readonly send: (message: SchedulerMessage | ReportMessage) => void;
  readonly area: StorageArea;
  readonly invitationFor: (eventId: string) => Invitation;
  readonly returnTarget: () => ReturnTarget;
  // What else holds the pet (a skill, its daily media reloading); nothing when left out.
  readonly petHolds?: PetHolds;
}

export interface PetHolds {
  skillHoldsPet(): boolean;
  dailyMediaReloading(): boolean;
}

const NO_HOLDS: PetHolds = { skillHoldsPet: () => false, dailyMediaReloading: () => false };

interface Offer {
  readonly requestId: string;
  readonly eventId: string;
  readonly first: boolean;
  runId: number | null;
  resolved: boolean;
  failed: boolean;
  viewed: boolean;
}

const HIDDEN: BubbleView = { phase: 'hidden', eventId: null };

export class InvitationScheduler {
  private inputs: SchedulerInputs;
  private timer: TimerState;
  private thresholds: Thresholds;
  private decision: Decision;
  private reminders: ReminderTiming = { nextTriggerAtMs: null, deliveryVisible: false };
  private bubbleShownBefore: boolean;
  private stopwatchMs = 0;
  private lastTickAt: number;
  private lastSampleAt: number | null = null;
  private sampling = false;
  // Bumped whenever an answer in flight must no longer count.
  private sampleEpoch = 0;
  private retryGate: { notBeforeMs: number; petId: string } | null = null;
  private offer: Offer | null = null;
  private sessionActive = false;
  private pendingIgnore = false;
  private bubble: BubbleView = HIDDEN;
  private bubbleTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly ticker: ReturnType<typeof setInterval>;
  private readonly stopRun: () => void;
  private readonly bubbleListeners = new Set<(bubble: BubbleView) => void>();
  private stopped = false;
  private readonly snapshots = new SnapshotGate();
  // Since when this pet has been shown, and whether its media were reported ready.
  private petSinceMs: number;
  private readonly readyReported = new Set<string>();
  private pendingSinceMs: number | null = null;

  constructor(
    private readonly deps: SchedulerDeps,
    inputs: SchedulerInputs,
  ) {
    this.inputs = inputs;
    this.thresholds = thresholdsFor(inputs.config, inputs.frequency);
    this.timer = withSleepWindow(createTimer(this.enabled(inputs)), inputs.insideSleepWindow);
    if (inputs.petHidden || !inputs.mediaReady) {
      this.timer = forgetLastSample(this.timer);
    }
    // A read failure counts as not shown.
    this.bubbleShownBefore = readFlag(deps.area, featureKeys.wellnessBubbleShown, 'true');
    this.lastTickAt = deps.monotonicNow();
    this.petSinceMs = this.lastTickAt;
    this.decision = this.decide();
    this.stopRun = deps.run.subscribe((state) => this.onRunState(state));
    this.ticker = setInterval(() => this.tick(), TICK_MS);
    this.tick();
  }

  currentDecision(): Decision {
    return this.decision;
  }

  timerState(): TimerState {
    return this.timer;
  }

  bubbleView(): BubbleView {
    return this.bubble;
  }

  subscribeBubble(listener: (bubble: BubbleView) => void): () => void {
    this.bubbleListeners.add(listener);
    return () => this.bubbleListeners.delete(listener);
  }

  stop(): void {
    this.stopped = true;
    clearInterval(this.ticker);
    this.clearBubbleTimer();
    this.stopRun();
    this.sampleEpoch += 1;
  }

  update(next: SchedulerInputs): void {
    const previous = this.inputs;
    this.inputs = next;
    if (next.petId !== previous.petId) {
      this.petChanged();
    }
    this.timer = withEnabled(this.timer, this.enabled(next));
    this.timer = withSleepWindow(this.timer, next.insideSleepWindow);
    if (next.config !== previous.config || next.frequency !== previous.frequency) {
      this.thresholds = thresholdsFor(next.config, next.frequency);
      this.timer = withThresholds(this.timer, this.thresholds);
    }
    const pausedNow = next.petHidden || !next.mediaReady;
    const pausedBefore = previous.petHidden || !previous.mediaReady;
    if (pausedNow && !pausedBefore) {
      this.timer = forgetLastSample(this.timer);
      this.sampleEpoch += 1;
      this.sampling = false;
    }
    if (!pausedNow && pausedBefore) {
      this.lastSampleAt = null;
    }
    // Running again samples at once.
    this.maybeSample(this.deps.monotonicNow());
    this.evaluate();
  }

  // Only the three states count; "active" while active still resets (something unseen ended).
  setSystemState(state: unknown): void {
    if (state !== 'active' && state !== 'locked' && state !== 'sleeping') {
      return;
    }
    this.timer = withSystemState(this.timer, state as SystemState);
    this.evaluate();
  }

  setReminderTiming(timing: ReminderTiming): void {
    this.reminders = timing;
    this.evaluate();
  }

  // The user clicked the invitation bubble.
  clickBubble(): void {
    const offer = this.offer;
    if (offer === null || offer.resolved || this.bubble.phase !== 'visible' || offer.runId === null) {
      return;
    }
    offer.resolved = true;
    this.deps.send(schedulerMessages.bubbleClick(offer.eventId));
    this.sessionActive = true;
    markWellnessQualified(this.deps.area, this.deps.wallNow());
    this.leaveBubble(() => undefined);
    void this.deps.run.join(offer.runId);
    this.evaluate();
  }

  private enabled(inputs: SchedulerInputs): boolean {
    return inputs.config.enabled && inputs.preferenceEnabled;
  }

  private eligible(): boolean {
    return (
      this.inputs.mediaReady &&
      this.timer.enabled &&
      !this.inputs.petHidden &&
      !this.inputs.insideSleepWindow &&
      this.timer.systemState === 'active'
    );
  }

  private tick(): void {
    if (this.stopped) {
      return;
    }
    const now = this.deps.monotonicNow();
    const elapsed = Math.max(0, now - this.lastTickAt);
    this.lastTickAt = now;
    if (!this.bubbleShownBefore && this.eligible()) {
      this.stopwatchMs += elapsed;
    }
    this.maybeSample(now);
    this.evaluate();
    this.report(now);
  }

  private report(now: number): void {
    const { inputs } = this;
    const context = {
      configSource: inputs.report.configSource,
      configVersion: inputs.report.configVersion,
      manifestHash: inputs.report.manifestHash,
      periodId: inputs.periodId,
      petEnabled: !inputs.petHidden,
      frequency: analyticsFrequency(inputs.frequency),
      petId: inputs.petId,
      firstBubbleShown: this.bubbleShownBefore,
      pending: inputs.report.pending,
    };
    if (inputs.mediaReady) {
      this.pendingSinceMs = null;
      if (inputs.petId !== null && !this.readyReported.has(inputs.petId)) {
        this.readyReported.add(inputs.petId);
        this.deps.send(
          resourcesReady(
            inputs.petId,
            now - this.petSinceMs,
            context,
            inputs.readyEventIds.size,
            inputs.report.totalActivityCount,
          ),
        );
      }
    } else {
      this.pendingSinceMs ??= now;
    }
    const snapshot = snapshotOf(
      this.decision,
      this.timer,
      this.thresholds,
      context,
      {
        dailyMediaReloading: this.holds().dailyMediaReloading(),
        skillHoldsPet: this.holds().skillHoldsPet(),
        busy: this.deps.run.current().phase !== 'idle',
        sessionActive: this.sessionActive,
      },
      this.pendingSinceMs === null ? 0 : now - this.pendingSinceMs,
    );
    if (this.snapshots.admit(snapshot, now)) {
      this.deps.send({ kind: 'scheduler-snapshot', ...snapshot });
    }
  }

  private maybeSample(now: number): void {
    const { petHidden, mediaReady } = this.inputs;
    if (this.sampling || !isRunning(this.timer) || petHidden || !mediaReady) {
      return;
    }
    if (this.lastSampleAt !== null && now - this.lastSampleAt < SAMPLE_EVERY_MS) {
      return;
    }
    this.sampling = true;
    this.lastSampleAt = now;
    const epoch = this.sampleEpoch;
    const settle = (answer: unknown) => {
      if (epoch !== this.sampleEpoch || this.stopped) {
        return;
      }
      this.sampling = false;
      this.timer = applySample(this.timer, readIdleAnswer(answer), this.deps.monotonicNow(), this.thresholds);
      this.evaluate();
    };
    // A failed call counts as an unavailable idle time.
    this.deps.sampleIdle().then(settle, () => settle(null));
  }

  private decide(): Decision {
    const now = this.deps.monotonicNow();
    const gate = this.retryGate;
    const dueAt = this.reminders.nextTriggerAtMs;
    return decide({
      wellnessEnabled: this.timer.enabled,
      updatePromptOnly: this.inputs.updatePromptOnly,
      petHidden: this.inputs.petHidden,
      sessionActive: this.sessionActive,
      mediaReady: this.inputs.mediaReady,
      insideSleepWindow: this.inputs.insideSleepWindow,
      bubbleUp: this.bubble.phase !== 'hidden',
      reminderVisible: this.reminders.deliveryVisible,
      reminderDueInMs: dueAt === null ? null : dueAt - this.deps.wallNow(),
      bubbleShownBefore: this.bubbleShownBefore,
      stopwatchMs: this.stopwatchMs,
      firstBubbleDelayMs: this.inputs.config.scheduler.firstBubbleDelaySec * 1000,
      timer: this.timer,
      thresholds: this.thresholds,
      retryGateAhead: gate !== null && gate.petId === this.inputs.petId && now < gate.notBeforeMs,
      inAlertPose: this.inputs.inAlertPose,
    });
  }

  private evaluate(): void {
    if (this.stopped) {
      return;
    }
    this.decision = this.decide();
    this.checkWithdrawal();
    const { phase, blocker, triggerSource } = this.decision;
    const startable = phase === 'ready' || (phase === 'blocked' && blocker === 'pet-transition');
    if (
      startable &&
      triggerSource !== null &&
      this.offer === null &&
      !this.sessionActive &&
      !this.pendingIgnore &&
      this.deps.run.current().phase === 'idle' &&
      !this.holds().skillHoldsPet() &&
      !this.holds().dailyMediaReloading()
    ) {
      this.startInvitation(triggerSource);
    }
  }

  private holds(): PetHolds {
    return this.deps.petHolds ?? NO_HOLDS;
  }

  private readyEvents() {
    return enabledEvents(this.inputs.config).filter((event) => this.inputs.readyEventIds.has(event.id));
  }

  private startInvitation(source: NonNullable<Decision['triggerSource']>): void {
    const eventId = chooseEvent(this.readyEvents(), this.deps.random);
    if (eventId === null) {
      return;
    }
    const offer: Offer = {
      requestId: this.deps.newRequestId(),
      eventId,
      first: !this.bubbleShownBefore,
      runId: null,
      resolved: false,
      failed: false,
      viewed: false,
    };
    this.offer = offer;
    this.deps.send(schedulerMessages.triggered(eventId, offer.requestId, source));
    const run = this.deps.run;
    const requested = run.request({ eventId }, this.deps.invitationFor(eventId), this.deps.returnTarget());
    // The run takes the playback at once; a run still idle was refused it.
    if (run.current().phase !== 'idle') {
      this.deps.send(schedulerMessages.requested(offer.requestId));
      console.info(
        `[wellness:scheduler] route source=${source} event=${eventId} from=daily to=standAlert ` +
          `period=${this.inputs.periodId ?? 'none'} frequency=${this.inputs.frequency}`,
      );
    }
    void requested.then((outcome) => this.onRequested(offer, outcome));
  }

  private onRequested(offer: Offer, outcome: RequestOutcome): void {
    if (this.offer !== offer || this.stopped) {
      return;
    }
    if (typeof outcome === 'number') {
      offer.runId = outcome;
      this.showBubble(offer);
      return;
    }
    if (outcome === 'busy') {
      this.fail(offer, 'playback_busy');
    } else if (outcome === 'failed') {
      this.fail(offer, 'invitation_playback_failed');
      this.setRetryGate();
    }
    // The next tick looks again: asking at once would spin while the playback stays busy.
    this.offer = null;
    this.decision = this.decide();
  }

  private showBubble(offer: Offer): void {
    this.setBubble({ phase: 'visible', eventId: offer.eventId });
    if (!this.bubbleShownBefore) {
      this.bubbleShownBefore = true;
      writeFlag(this.deps.area, featureKeys.wellnessBubbleShown, 'true');
    }
    if (!offer.viewed) {
      offer.viewed = true;
      const durationMs = this.bubbleDurationMs(offer.eventId);
      this.deps.send(
        schedulerMessages.bubbleView(offer.eventId, offer.requestId, durationMs, offer.first, this.inputs.frequency),
      );
    }
    this.clearBubbleTimer();
    this.bubbleTimer = setTimeout(() => this.timeOut(offer), this.bubbleDurationMs(offer.eventId));
    this.evaluate();
  }

  private bubbleDurationMs(eventId: string): number {
    const event = this.inputs.config.events[eventId];
    return (event?.bubbleDurationSec ?? 0) * 1000;
  }

  private timeOut(offer: Offer): void {
    if (this.offer !== offer || offer.resolved || offer.runId === null) {
      return;
    }
    offer.resolved = true;
    this.pendingIgnore = true;
    void this.deps.run.timeout(offer.runId);
    this.leaveBubble(() => {
      this.pendingIgnore = false;
      this.offer = null;
      this.timer = reset(this.timer);
    });
  }

  // "exiting" for its 150 ms, then hidden.
  private leaveBubble(then: () => void): void {
    this.clearBubbleTimer();
    this.setBubble({ ...this.bubble, phase: 'exiting' });
    this.bubbleTimer = setTimeout(() => {
      this.bubbleTimer = null;
      this.setBubble(HIDDEN);
      then();
      this.evaluate();
    }, BUBBLE_EXIT_MS);
  }

  private checkWithdrawal(): void {
    const offer = this.offer;
    if (offer === null || offer.resolved) {
      return;
    }
    if (!this.inputs.mediaReady) {
      this.withdraw(offer, 'resources_unavailable');
      this.setRetryGate();
      return;
    }
    const blocked =
      !this.timer.enabled ||
      this.inputs.insideSleepWindow ||
      this.inputs.petHidden ||
      this.timer.systemState !== 'active' ||
      !this.readyEvents().some((event) => event.id === offer.eventId);
    if (blocked) {
      this.withdraw(offer, 'presentation_blocked');
    }
  }

  private withdraw(offer: Offer, reason: InvitationFailure): void {
    offer.resolved = true;
    this.fail(offer, reason);
    this.offer = null;
    this.clearBubbleTimer();
    this.setBubble(HIDDEN);
    const state = this.deps.run.current();
    if (state.phase !== 'idle') {
      this.deps.run.withdraw(offer.runId ?? state.runId);
    }
  }

  private fail(offer: Offer, reason: InvitationFailure): void {
    if (!offer.failed) {
      offer.failed = true;
      this.deps.send(schedulerMessages.failed(reason, offer.requestId));
    }
  }

  private setRetryGate(): void {
    const petId = this.inputs.petId;
    if (petId !== null) {
      this.retryGate = { notBeforeMs: this.deps.monotonicNow() + RETRY_GATE_MS, petId };
    }
  }

  // A joined break ends when the run is back in the daily behaviour, whichever way it got there.
  private onRunState(state: RunState): void {
    if (state.phase !== 'idle' || this.stopped) {
      return;
    }
    if (this.sessionActive) {
      this.sessionActive = false;
      this.offer = null;
      this.timer = reset(this.timer);
      this.evaluate();
    }
  }

  private petChanged(): void {
    this.petSinceMs = this.deps.monotonicNow();
    this.pendingSinceMs = null;
    const underWay = this.offer !== null || this.sessionActive;
    if (this.offer !== null && !this.offer.resolved) {
      this.offer.resolved = true;
    }
    this.offer = null;
    this.sessionActive = false;
    this.pendingIgnore = false;
    this.clearBubbleTimer();
    this.setBubble(HIDDEN);
    if (underWay) {
      this.timer = reset(this.timer);
    }
  }

  private setBubble(bubble: BubbleView): void {
    if (bubble.phase === this.bubble.phase && bubble.eventId === this.bubble.eventId) {
      return;
    }
    this.bubble = bubble;
    for (const listener of [...this.bubbleListeners]) listener(bubble);
  }

  private clearBubbleTimer(): void {
    if (this.bubbleTimer !== null) {
      clearTimeout(this.bubbleTimer);
      this.bubbleTimer = null;
    }
  }
}
