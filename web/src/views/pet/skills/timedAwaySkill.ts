// The timed-away skill ("walk_off_screen"): the pet walks off, the native side hides the pet
// window for the away duration, and the pet comes back, by the native return event or, when
// that never comes, by the page's own fallback. Whatever the outcome, the request is settled
// with the native side at the end.
import { z } from 'zod';

import type { EventRecord } from '../../../frame/bridge/eventRecord';

export const TIMED_AWAY_RETURN_EVENT = 'skills://timed-away-return-due';
export const AWAY_ACK_LIMIT_MS = 5000;
export const AWAY_FALLBACK_EXTRA_MS = 15000;

export const CANCELED_BY_TUTORIAL = 'Walk Off was canceled because a Skill tutorial started.';

export type AwayPhase =
  | 'exit-preparing'
  | 'exiting'
  | 'hiding'
  | 'away'
  | 'restoring'
  | 'returning'
  | 'ended';

export type SkillOutcome = { readonly ok: true } | { readonly ok: false; readonly reason: string };

export interface AwayBridge {
  invoke<T = unknown>(command: string, args: Record<string, unknown>): Promise<T>;
}

export interface AwayHooks {
  // The window's pet now (server id, else local id).
  petId(): string | null;
  onPhase(phase: AwayPhase): void;
  // The exit and return clips; they resolve once played.
  playExit(): Promise<void>;
  playReturn(): Promise<void>;
}

export interface AwayRequest {
  readonly requestId: string;
  readonly awayDurationSec: number;
  readonly petId: string;
}

const returnSchema = z.object({ requestId: z.string().uuid(), restored: z.boolean() }).strict();

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Rejects when `call` has not answered within the limit.
function withLimit<T>(call: Promise<T>, what: 'restore' | 'cancel'): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`The timed-away pet window ${what} acknowledgement timed out.`)),
      AWAY_ACK_LIMIT_MS,
    );
  });
  return Promise.race([call, limit]).finally(() => clearTimeout(timer));
}

export class TimedAwaySkill {
  private phase: AwayPhase = 'exit-preparing';
  private failure: string | null = null;
  private finishing = false;
  // The begin or restore call in flight, which settling waits for.
  private pending: Promise<unknown> | null = null;
  private wake: (() => void) | null = null;

  constructor(
    private readonly bridge: AwayBridge,
    private readonly hooks: AwayHooks,
    readonly request: AwayRequest,
  ) {}

  get currentPhase(): AwayPhase {
    return this.phase;
  }

  async run(): Promise<SkillOutcome> {
    try {
      await this.play();
    } catch (error) {
      this.fail(error instanceof Error ? error.message : String(error));
    }
    return this.settle();
  }

  // The native return event, accepted only from the native side and for this request.
  deliverReturn(record: EventRecord): void {
    if (record.source !== 'native' || this.phase !== 'away') {
      return;
    }
    const due = returnSchema.safeParse(record.payload);
    if (!due.success || due.data.requestId !== this.request.requestId) {
      return;
    }
    if (due.data.restored) {
      this.enter('returning');
    } else {
      this.fail('The pet window could not be prepared for the Return Phrase.');
    }
    this.wake?.();
  }

  // Ends the skill with `reason` unless it is already finishing.
  fail(reason: string): void {
    if (this.finishing || this.failure !== null) {
      return;
    }
    this.failure = reason;
    this.wake?.();
  }

  private enter(phase: AwayPhase): void {
    this.phase = phase;
    this.hooks.onPhase(phase);
  }

  private async play(): Promise<void> {
    this.enter('exit-preparing');
    this.enter('exiting');
    await this.hooks.playExit();
    if (this.failure !== null) {
      return;
    }
    this.enter('hiding');
    const begin = this.bridge.invoke('begin_pet_skill_away', {
      awayDurationSec: this.request.awayDurationSec,
      requestId: this.request.requestId,
    });
    this.pending = begin;
    try {
      await begin;
    } catch (error) {
      console.error('[skills] failed to hide pet for timed-away Skill', error);
      this.fail('The pet window could not enter the timed-away interval.');
      return;
    } finally {
      this.pending = null;
    }
    if (this.failure !== null) {
      return;
    }
    this.enter('away');
    await this.awayUntilReturn();
    if (this.failure === null && this.phase === 'returning') {
      await this.hooks.playReturn();
    }
  }

  private async awayUntilReturn(): Promise<void> {
    const fallbackMs = this.request.awayDurationSec * 1000 + AWAY_FALLBACK_EXTRA_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const woken = new Promise<'woken'>((resolve) => {
      this.wake = () => resolve('woken');
    });
    const fallback = new Promise<'fallback'>((resolve) => {
      timer = setTimeout(() => resolve('fallback'), fallbackMs);
    });
    const first = await Promise.race([woken, fallback]);
    clearTimeout(timer);
    this.wake = null;
    if (first === 'woken' || this.failure !== null || this.phase !== 'away') {
      return;
    }
    this.enter('restoring');
    const restore = withLimit(
      this.bridge.invoke('restore_pet_after_skill_away', { requestId: this.request.requestId }),
      'restore',
    );
    this.pending = restore;
    try {
      await restore;
      this.enter('returning');
    } catch (error) {
      console.error('[skills] timed-away Return fallback could not restore the pet', error);
      this.fail('The pet window could not start its Return Phrase.');
    } finally {
      this.pending = null;
    }
  }

  private async settle(): Promise<SkillOutcome> {
    this.finishing = true;
    if (this.pending !== null) {
      await Promise.race([this.pending.catch(() => undefined), delay(AWAY_ACK_LIMIT_MS)]);
    }
    const samePet = this.hooks.petId() === this.request.petId;
    const args = { requestId: this.request.requestId };
    try {
      await (samePet
        ? withLimit(this.bridge.invoke('restore_pet_after_skill_away', args), 'restore')
        : withLimit(this.bridge.invoke('cancel_pet_skill_away', args), 'cancel'));
    } catch (error) {
      console.error('[skills] failed to settle the timed-away pet window', error);
      this.failure = samePet
        ? 'The pet window could not be restored after this Skill.'
        : 'The previous pet window owner could not be released after this Skill.';
    }
    this.enter('ended');
    return this.failure === null ? { ok: true } : { ok: false, reason: this.failure };
  }
}
