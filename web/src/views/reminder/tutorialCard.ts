// The Assistant Tutorial seen from the card: its latest snapshot, the preparation the run
// waits for, and the run's interruption and Escape.
import { errorIncludes, invoke } from '../../frame/bridge';
import { preloadMedia } from '../../frame/media/preloadMedia';
import {
  GET_TUTORIAL_COMMAND,
  mergeSnapshot,
  TUTORIAL_ACTION_COMMAND,
  tutorialSnapshotSchema,
  type TutorialSnapshot,
} from '../assistant-tutorial/snapshot';
import { retryDelay, sleep, TUTORIAL_ATTEMPTS } from './cardTiming';

// Thrown inside an action whose card was replaced or unmounted: it stops quietly.
export class NoLongerCurrent extends Error {}
// The Reminder Tutorial ended elsewhere: the practice card stops quietly.
export class TutorialInactive extends Error {}

// Up to three tries while the card is current; "no longer active" stops at once.
export async function tryThreeTimes(
  current: () => boolean,
  call: () => Promise<unknown>,
): Promise<void> {
  for (let attempt = 1; ; attempt += 1) {
    if (!current()) {
      throw new NoLongerCurrent();
    }
    try {
      await call();
      return;
    } catch (error) {
      if (errorIncludes(error, 'no longer active')) {
        throw new TutorialInactive();
      }
      if (attempt >= TUTORIAL_ATTEMPTS) {
        throw error;
      }
      await sleep(retryDelay(attempt));
    }
  }
}

async function currentRun(): Promise<TutorialSnapshot | null> {
  const parsed = tutorialSnapshotSchema.nullable().safeParse(await invoke(GET_TUTORIAL_COMMAND));
  return parsed.success ? parsed.data : null;
}

// Ends the run of this card; nothing when another run (or none) is current.
export async function interruptTutorial(tutorialId: string): Promise<void> {
  const run = await currentRun();
  if (run !== null && run.runId === tutorialId) {
    await invoke(TUTORIAL_ACTION_COMMAND, {
      runId: run.runId,
      step: run.step,
      action: 'interrupted',
    });
  }
}

// Escape on the practice card: true when the run took the skip.
export async function escapeTutorial(tutorialId: string): Promise<boolean> {
  const run = await currentRun();
  if (run === null || run.runId !== tutorialId) {
    return false;
  }
  const taken = await invoke(TUTORIAL_ACTION_COMMAND, {
    runId: run.runId,
    step: run.step,
    action: 'escape',
  });
  return taken === true;
}

export interface PreparationDeps {
  readonly preloadVideo: (path: string) => Promise<void>;
  readonly loadFonts: () => Promise<void>;
}

export const realPreparation: PreparationDeps = {
  preloadVideo: (path) => preloadMedia({ kind: 'video', path }),
  // The card's typeface is the page's own: whatever is still loading, once it has.
  loadFonts: async () => {
    await globalThis.document?.fonts?.ready;
  },
};

// Keeps the latest snapshot and prepares each run once, when it asks for it and the card
// listens for its events.
export class TutorialPreparation {
  private snapshot: TutorialSnapshot | null = null;
  private readonly prepared = new Set<string>();
  private ready = false;

  constructor(private readonly deps: PreparationDeps = realPreparation) {}

  offer(payload: unknown): void {
    const parsed = tutorialSnapshotSchema.safeParse(payload);
    if (!parsed.success) {
      return;
    }
    this.snapshot = mergeSnapshot(this.snapshot, parsed.data);
    this.prepareIfAsked();
  }

  subscriptionsReady(): void {
    this.ready = true;
    this.prepareIfAsked();
  }

  private prepareIfAsked(): void {
    const run = this.snapshot;
    if (!this.ready || run === null || run.step !== 'preparing' || this.prepared.has(run.runId)) {
      return;
    }
    this.prepared.add(run.runId);
    void (async () => {
      try {
        await Promise.all([this.deps.preloadVideo(run.target.frontVideo), this.deps.loadFonts()]);
        await invoke(TUTORIAL_ACTION_COMMAND, {
          runId: run.runId,
          step: 'preparing',
          action: 'reminder-ready',
        });
      } catch (error) {
        console.warn('[reminders] tutorial renderer preparation failed', error);
      }
    })();
  }
}
