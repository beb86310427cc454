// The pet window's side of a skill tutorial: which deliveries of "skills://tutorial" it takes,
// when it acknowledges the presentation natively and tells the main window, and the close that
// gives the window its compact layout back.
import type { EventRecord } from '../../../frame/bridge/eventRecord';
import {
  readSkillTutorialEvent,
  SKILL_TUTORIAL_PRESENTED_EVENT,
  type SkillTutorialEvent,
} from '../../../skills/tutorialEvent';

// The native side emits the presentation; the main window repeats it. Nobody else may.
const ACCEPTED_SOURCES: ReadonlySet<string> = new Set(['native', 'main']);

export interface ReceiverBridge {
  invoke<T = unknown>(command: string, args: Record<string, unknown>): Promise<T>;
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

export interface ShownTutorial {
  readonly event: SkillTutorialEvent;
  // False for a relocation without hint: nothing is drawn for it.
  readonly hint: boolean;
}

export interface ReceiverHooks {
  // This pet's server id, else its local id; null without a pet.
  petId(): string | null;
  menuOpen(): boolean;
  now(): number;
  // A new presentation ends the timed-away skill it names.
  cancelTimedAway(requestId: string | null): void;
  // The tutorial to draw changed (null: none).
  onShownChange(shown: ShownTutorial | null): void;
  // A hint was presented to the main window for the first time.
  onHintPresented?(event: SkillTutorialEvent): void;
  // A hint went away, and why ("tutorial_changed" when another presentation took its place).
  onHintClosed?(event: SkillTutorialEvent, reason: string): void;
}

export const HINT_REPLACED = 'tutorial_changed';
export const HINT_RELOCATED = 'relocated';

export class PetTutorialReceiver {
  private shown: ShownTutorial | null = null;
  private hintDrawn = false;
  private acknowledged = false;
  private acknowledging = false;

  constructor(
    private readonly bridge: ReceiverBridge,
    private readonly hooks: ReceiverHooks,
  ) {}

  get current(): ShownTutorial | null {
    return this.shown;
  }

  deliver(record: EventRecord): void {
    if (!ACCEPTED_SOURCES.has(record.source)) {
      return;
    }
    const event = readSkillTutorialEvent(record.payload);
    if (event === null || event.petId !== this.hooks.petId()) {
      return;
    }
    const same = this.shown?.event.correlationId === event.correlationId;
    if (!same) {
      this.hooks.cancelTimedAway(event.cancelledTimedAwayRequestId ?? null);
    }
    if (event.showHint === false) {
      if (!same) {
        this.close(HINT_RELOCATED);
        this.show({ event, hint: false });
      }
      this.tellMain(event, '[skills:tutorial] failed to acknowledge relocation');
      return;
    }
    if (same) {
      if (this.acknowledged || (this.hintDrawn && !this.hooks.menuOpen())) {
        void this.acknowledge();
      }
      return;
    }
    // Another tutorial takes the place of the shown one: no close in between.
    if (this.shown?.hint === true) {
      this.hooks.onHintClosed?.(this.shown.event, HINT_REPLACED);
    }
    this.show({ event, hint: true });
  }

  // The hint bubble is on screen.
  noteHintDrawn(): void {
    if (this.shown === null || !this.shown.hint || this.hintDrawn) {
      return;
    }
    this.hintDrawn = true;
    if (!this.hooks.menuOpen()) {
      void this.acknowledge();
    }
  }

  // The user dismissed the hint, the pet changed or the hint's skill was practised.
  dismiss(reason: string): void {
    this.close(reason);
  }

  private show(shown: ShownTutorial): void {
    this.shown = shown;
    this.hintDrawn = false;
    this.acknowledged = false;
    this.hooks.onShownChange(shown);
  }

  private close(reason: string): void {
    const shown = this.shown;
    if (shown === null) {
      return;
    }
    this.shown = null;
    this.hooks.onShownChange(null);
    if (shown.hint) {
      this.hooks.onHintClosed?.(shown.event, reason);
    }
    this.bridge
      .invoke('set_pet_skill_tutorial_open', {
        correlationId: shown.event.correlationId,
        open: false,
      })
      .catch((error: unknown) =>
        console.error('[skills:tutorial] failed to restore compact Pet canvas', error),
      );
  }

  private async acknowledge(): Promise<void> {
    const shown = this.shown;
    if (shown === null || this.acknowledging) {
      return;
    }
    this.acknowledging = true;
    try {
      const ok = await this.bridge.invoke<boolean>('acknowledge_pet_skill_tutorial_presentation', {
        correlationId: shown.event.correlationId,
      });
      if (ok !== true) {
        throw new Error('native tutorial geometry owner is unavailable');
      }
      if (this.shown !== shown) {
        return;
      }
      if (!this.acknowledged && shown.hint) {
        this.hooks.onHintPresented?.(shown.event);
      }
      this.acknowledged = true;
      await this.bridge.emitTo('main', SKILL_TUTORIAL_PRESENTED_EVENT, {
        ...shown.event,
        presentedAtMs: this.hooks.now(),
      });
    } catch (error) {
      console.error(
        `[skills:tutorial] failed to acknowledge ${shown.event.skillId} presentation`,
        error,
      );
    } finally {
      this.acknowledging = false;
    }
  }

  private tellMain(event: SkillTutorialEvent, failure: string): void {
    this.bridge
      .emitTo('main', SKILL_TUTORIAL_PRESENTED_EVENT, { ...event, presentedAtMs: this.hooks.now() })
      .catch((error: unknown) => console.error(failure, error));
  }
}
