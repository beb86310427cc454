// Handing a skill tutorial from the main window to the pet: present it natively, keep
// re-sending the answer to the pet window until the pet window says it is presented (a pet
// page that was still loading when the native side emitted gets it this way), then finish the
// hand-off so the main window steps back.
import type { EventRecord, UnlistenFn } from '../../frame/bridge/eventRecord';
import type { NativeSkillId } from '../../skills/skillIds';
import {
  readSkillTutorialEvent,
  readSkillTutorialPresented,
  SKILL_TUTORIAL_EVENT,
  SKILL_TUTORIAL_PRESENTED_EVENT,
  type SkillTutorialEvent,
} from '../../skills/tutorialEvent';
import type { RememberedHints } from './rememberedHints';

export const PRESENTED_WAIT_MS = 15000;
export const RESEND_EVERY_MS = 250;

export const INVALID_ANSWER = 'Invalid skill tutorial handoff response';
export const PRESENTATION_TIMED_OUT = 'Skill tutorial presentation timed out';
const FAILED_LOG = '[skills:tutorial] failed to present optional Pet Window hint';

export interface HandoffBridge {
  invoke<T = unknown>(command: string, args: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (record: EventRecord) => void): Promise<UnlistenFn>;
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

export interface HandoffRequest {
  readonly accountId: string | null;
  // The active pet's server id, else its local id.
  readonly petId: string;
  readonly skillId: NativeSkillId;
  // False for a relocation without hint.
  readonly showHint: boolean;
  readonly anchor?: unknown;
  // Whether the signed-in account and the active pet are still the request's.
  readonly stillCurrent: () => boolean;
}

export type HandoffOutcome =
  | { readonly ok: true; readonly event: SkillTutorialEvent }
  | { readonly ok: false; readonly error: string };

function newCorrelationId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
    return crypto.randomUUID();
  }
  return `tutorial-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function samePresentation(a: SkillTutorialEvent, b: SkillTutorialEvent): boolean {
  return a.correlationId === b.correlationId && a.petId === b.petId && a.skillId === b.skillId;
}

export async function handOffSkillTutorial(
  bridge: HandoffBridge,
  request: HandoffRequest,
  remembered: RememberedHints,
): Promise<HandoffOutcome> {
  // Presented events are held until the answer is known, then matched against it.
  const held: SkillTutorialEvent[] = [];
  let answer: SkillTutorialEvent | null = null;
  let presented: (() => void) | null = null;
  const onPresented = (record: EventRecord) => {
    if (record.source !== 'pet') {
      return; // only the pet window says it presented
    }
    const event = readSkillTutorialPresented(record.payload);
    if (event === null) {
      return;
    }
    if (answer === null) {
      held.push(event);
    } else if (samePresentation(event, answer)) {
      presented?.();
    }
  };
  let unlisten: UnlistenFn | null = null;
  let resendTimer: ReturnType<typeof setInterval> | null = null;
  let timeout: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (resendTimer !== null) clearInterval(resendTimer);
    if (timeout !== null) clearTimeout(timeout);
    void unlisten?.();
  };

  const correlationId = newCorrelationId();
  try {
    unlisten = await bridge.listen(SKILL_TUTORIAL_PRESENTED_EVENT, onPresented);
    if (request.showHint) {
      remembered.remember(correlationId, request);
    }
    const raw = await bridge.invoke('present_skill_tutorial', {
      correlationId,
      petId: request.petId,
      skillId: request.skillId,
      showHint: request.showHint,
      ...(request.anchor === undefined ? {} : { anchor: request.anchor }),
    });
    const event = readSkillTutorialEvent(raw);
    if (event === null || event.petId !== request.petId || event.skillId !== request.skillId) {
      throw new Error(INVALID_ANSWER);
    }
    answer = event;
  } catch (error) {
    stop();
    console.error(FAILED_LOG, error);
    return { ok: false, error: messageOf(error) };
  }

  const current = answer;
  const arrived = await new Promise<boolean>((resolve) => {
    presented = () => resolve(true);
    if (held.some((event) => samePresentation(event, current))) {
      resolve(true);
      return;
    }
    let sending = false;
    const send = () => {
      if (sending) {
        return; // never two sends at a time
      }
      sending = true;
      bridge
        .emitTo('pet', SKILL_TUTORIAL_EVENT, current)
        .catch(() => undefined)
        .finally(() => {
          sending = false;
        });
    };
    send();
    resendTimer = setInterval(send, RESEND_EVERY_MS);
    timeout = setTimeout(() => resolve(false), PRESENTED_WAIT_MS);
  });
  stop();

  if (!arrived) {
    await bridge
      .invoke('cancel_pet_skill_tutorial_presentation', { correlationId: current.correlationId })
      .catch(() => undefined);
    console.error(FAILED_LOG, PRESENTATION_TIMED_OUT);
    return { ok: false, error: PRESENTATION_TIMED_OUT };
  }
  if (!request.stillCurrent()) {
    console.error(FAILED_LOG, 'the account or the pet changed');
    return { ok: false, error: 'The account or the pet changed.' };
  }
  if (request.anchor !== undefined) {
    let finished = false;
    try {
      finished =
        (await bridge.invoke<boolean>('finish_skill_tutorial_handoff', {
          correlationId: current.correlationId,
          petId: current.petId,
        })) === true;
    } catch (error) {
      console.error(FAILED_LOG, error);
      return { ok: false, error: messageOf(error) };
    }
    if (!finished) {
      console.error(FAILED_LOG, 'the hand-off could not be finished');
      return { ok: false, error: 'The hand-off could not be finished.' };
    }
  }
  return { ok: true, event: current };
}
