// The reminder card's logic, apart from its drawing: which presentation it shows, its
// polling, the Okay / snooze / auto-dismiss actions with their retries, the practice card of
// the Assistant Tutorial, and the analytics the main window records.
import { emitTo, errorIncludes, invoke, listen, type UnlistenFn } from '../../frame/bridge';
import { trackSuperpower } from '../../frame/analytics/superpower';
import { ACTION_RECORDED_EVENT, SYNC_REQUESTED_EVENT } from '../../reminders/actionAnalytics';
import { TUTORIAL_STATE_EVENT, GET_TUTORIAL_COMMAND } from '../assistant-tutorial/snapshot';
import { changeEvents } from './cardAnalytics';
import { type CardAction, cardOperations, clearMethod } from './cardOperations';
import {
  EXIT_WAIT_MS,
  prefersReducedMotion,
  REFRESH_PERIOD_MS,
  retryDelay,
  sleep,
  TUTORIAL_EXIT_TIMEOUT_MS,
} from './cardTiming';
import { PetDisplay, type PetState } from './petDisplay';
import {
  DELIVERY_CHANGED_EVENT,
  type DeliveryPresentation,
  presentationIdentity,
  readPresentation,
} from './presentation';
import {
  escapeTutorial,
  interruptTutorial,
  NoLongerCurrent,
  type PreparationDeps,
  realPreparation,
  TutorialInactive,
  TutorialPreparation,
  tryThreeTimes,
} from './tutorialCard';

export const EXIT_ANIMATION = 'reminder-delivery-exit';
// The card's window always hands its analytics to the main window.
const CARD_WINDOW_SEARCH = '?reminder';

export type Motion = 'enter' | 'exit';

export interface CardView {
  readonly presentation: DeliveryPresentation | null;
  readonly motion: Motion;
  readonly pet: PetState;
}

export interface CardOptions {
  readonly reducedMotion?: () => boolean;
  readonly preparation?: PreparationDeps;
}

function track(event: string, properties: Record<string, unknown> = {}): void {
  trackSuperpower(event, properties, CARD_WINDOW_SEARCH);
}

export class ReminderCard {
  private presentation: DeliveryPresentation | null = null;
  private identity = '';
  private previous: DeliveryPresentation | null = null;
  private version = 0;
  private acting = false;
  private events = 0;
  private motion: Motion = 'enter';
  private cleared = false;
  private mounted = true;
  private polling = false;
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private autoDismiss: ReturnType<typeof setTimeout> | null = null;
  private exitAnimation: ((ended: boolean) => void) | null = null;
  private unlisten: UnlistenFn[] = [];
  private readonly listeners = new Set<() => void>();
  private readonly reducedMotion: () => boolean;
  private readonly pet: PetDisplay;
  private readonly tutorial: TutorialPreparation;
  private view: CardView;

  constructor(options: CardOptions = {}) {
    this.reducedMotion = options.reducedMotion ?? prefersReducedMotion;
    this.pet = new PetDisplay(() => this.publish(), this.reducedMotion);
    this.tutorial = new TutorialPreparation(options.preparation ?? realPreparation);
    this.view = { presentation: null, motion: 'enter', pet: this.pet.current() };
  }

  // For React: the latest view and a way to hear of changes.
  snapshot = (): CardView => this.view;
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  async start(): Promise<void> {
    try {
      const subscriptions = await Promise.all([
        listen(DELIVERY_CHANGED_EVENT, ({ payload }) => {
          this.events += 1;
          this.accept(payload);
        }),
        listen(TUTORIAL_STATE_EVENT, ({ payload }) => this.tutorial.offer(payload)),
      ]);
      if (!this.mounted) {
        subscriptions.forEach((stop) => stop());
        return;
      }
      this.unlisten = subscriptions;
      this.tutorial.subscriptionsReady();
      const before = this.events;
      const first = await invoke('get_reminder_delivery_presentation');
      if (this.events === before) {
        this.accept(first);
      }
      this.tutorial.offer(await invoke(GET_TUTORIAL_COMMAND));
    } catch (error) {
      console.warn('[reminders] failed to initialize delivery renderer', error);
    }
    if (this.mounted) {
      this.pollTimer = setInterval(() => void this.poll(), REFRESH_PERIOD_MS);
    }
  }

  stop(): void {
    this.mounted = false;
    this.unlisten.forEach((stop) => stop());
    this.unlisten = [];
    if (this.pollTimer !== null) {
      clearInterval(this.pollTimer);
    }
    this.clearAutoDismiss();
    this.exitAnimation?.(false);
    this.pet.dispose();
  }

  accept(payload: unknown): void {
    const read = readPresentation(payload);
    if (!read.ok) {
      return;
    }
    const next = read.value;
    const identity = presentationIdentity(next);
    if (identity !== this.identity) {
      for (const { event, properties } of changeEvents(this.previous, next, this.cleared, Date.now())) {
        track(event, { ...properties });
      }
      this.cleared = false;
      this.previous = next;
      this.identity = identity;
      this.version += 1;
      this.exitAnimation?.(false);
      this.acting = false;
      this.motion = 'enter';
    }
    this.presentation = next;
    this.armAutoDismiss(next);
    this.pet.update(next);
    this.publish();
  }

  // Okay, "Remind in 5 mins" and the deadline. The practice card takes only Okay.
  async act(action: CardAction): Promise<void> {
    const p = this.presentation;
    if (p === null || this.acting) {
      return;
    }
    if (p.tutorial) {
      if (action === 'ok') {
        await this.finishTutorialCard(p);
      }
      return;
    }
    this.acting = true;
    const version = this.version;
    const current = () => this.mounted && this.version === version;
    const operations = cardOperations(p, action, Date.now());
    const committed = await this.commit(p, operations, current);
    if (!committed || !current()) {
      if (current()) {
        this.motion = 'enter';
        this.acting = false;
        this.publish();
      }
      return;
    }
    if (!this.cleared) {
      track('reminder_clear', { method: clearMethod(action) });
    }
    this.cleared = true;
    this.motion = 'exit';
    this.publish();
    await sleep(this.reducedMotion() ? 0 : EXIT_WAIT_MS);
    if (!current()) {
      return;
    }
    const recorded = { action, memberCount: p.reminders.length, tutorial: false };
    await emitTo('main', ACTION_RECORDED_EVENT, recorded).catch((error: unknown) =>
      console.warn('[reminders] failed to record delivery action', error),
    );
    await emitTo('main', SYNC_REQUESTED_EVENT).catch((error: unknown) =>
      console.warn('[reminders] failed to record delivery action', error),
    );
    await this.release();
  }

  // Escape on the practice card skips the Assistant Tutorial.
  async escape(): Promise<void> {
    const p = this.presentation;
    if (p === null || !p.tutorial || p.tutorialId === null) {
      return;
    }
    try {
      if (await escapeTutorial(p.tutorialId)) {
        track('superpower_tutorial_skip', { entry: 'ok' });
      }
    } catch (error) {
      console.warn('[reminders] Tutorial delivery interrupted', error);
    }
  }

  // The drawing reports the end of the card's exit animation.
  animationEnded(name: string): void {
    if (name === EXIT_ANIMATION) {
      this.exitAnimation?.(true);
    }
  }

  petPresented(): void {
    this.pet.artworkPresented();
  }

  petFailed(): void {
    this.pet.artworkFailed();
  }

  private async poll(): Promise<void> {
    if (this.acting || this.polling || !this.mounted) {
      return;
    }
    this.polling = true;
    try {
      await this.refresh('[reminders] presentation refresh will retry');
    } finally {
      this.polling = false;
    }
  }

  // Lets the native side hide or close the window now that the card is answered.
  private release(): Promise<void> {
    return this.refresh('[reminders] failed to release delivery window');
  }

  // Asks the native side to bring the window in line, and shows its answer unless an event
  // overtook it.
  private async refresh(failure: string): Promise<void> {
    try {
      const before = this.events;
      const answer = await invoke('refresh_reminder_delivery_presentation');
      if (this.events === before && this.mounted) {
        this.accept(answer);
      }
    } catch (error) {
      console.warn(failure, error);
    }
  }

  // True once committed; false when the group went stale or the card was replaced.
  private async commit(
    p: DeliveryPresentation,
    operations: unknown[],
    current: () => boolean,
  ): Promise<boolean> {
    let failures = 0;
    while (current()) {
      try {
        await invoke('commit_reminder_delivery_action', {
          accountId: p.accountId,
          accountEpoch: p.accountEpoch,
          deferWindowRefresh: true,
          operations,
        });
        return true;
      } catch (error) {
        if (errorIncludes(error, 'reminder delivery group is stale')) {
          return false;
        }
        console.warn('[reminders] local action will retry', error);
        failures += 1;
        await sleep(retryDelay(failures));
      }
    }
    return false;
  }

  private async finishTutorialCard(p: DeliveryPresentation): Promise<void> {
    const tutorialId = p.tutorialId;
    if (tutorialId === null) {
      return;
    }
    this.acting = true;
    const version = this.version;
    const current = () => this.mounted && this.version === version;
    try {
      await tryThreeTimes(current, () =>
        invoke('acknowledge_reminder_tutorial', { deferWindowRefresh: true, tutorialId }),
      );
      track('superpower_tutorial_reminder_ok');
      if (!(await this.playExit())) {
        await interruptTutorial(tutorialId);
        return;
      }
      await tryThreeTimes(current, () =>
        invoke('finish_assistant_tutorial_reminder_exit', { tutorialId }),
      );
      await emitTo('main', ACTION_RECORDED_EVENT, { action: 'ok', memberCount: 1, tutorial: true });
      await this.release();
    } catch (error) {
      if (error instanceof NoLongerCurrent || error instanceof TutorialInactive) {
        this.settleIfCurrent(current);
        return;
      }
      console.warn('[reminders] Tutorial delivery interrupted', error);
      if (current()) {
        await interruptTutorial(tutorialId).catch(() => undefined);
      }
    }
  }

  private settleIfCurrent(current: () => boolean): void {
    if (current()) {
      this.motion = 'enter';
      this.acting = false;
      this.publish();
    }
  }

  // The practice card slides out: true when its animation ended in time.
  private playExit(): Promise<boolean> {
    this.motion = 'exit';
    this.publish();
    if (this.reducedMotion()) {
      return Promise.resolve(true);
    }
    return new Promise<boolean>((resolve) => {
      const timer = setTimeout(() => finish(false), TUTORIAL_EXIT_TIMEOUT_MS);
      const finish = (ended: boolean) => {
        clearTimeout(timer);
        this.exitAnimation = null;
        resolve(ended);
      };
      this.exitAnimation = finish;
    });
  }

  private armAutoDismiss(p: DeliveryPresentation | null): void {
    this.clearAutoDismiss();
    if (p === null || p.tutorial || p.autoDismissAtMs === null) {
      return;
    }
    const wait = Math.max(0, p.autoDismissAtMs - Date.now());
    this.autoDismiss = setTimeout(() => void this.act('auto_dismiss'), wait);
  }

  private clearAutoDismiss(): void {
    if (this.autoDismiss !== null) {
      clearTimeout(this.autoDismiss);
      this.autoDismiss = null;
    }
  }

  private publish(): void {
    this.view = { presentation: this.presentation, motion: this.motion, pet: this.pet.current() };
    this.listeners.forEach((listener) => listener());
  }
}
