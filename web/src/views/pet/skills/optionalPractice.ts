// Sends the main window what became of a skill hint: shown once presented, attempted with the
// play's intent, completed or failed with the play's outcome, dismissed with why.
import { catalogSkillId, type NativeSkillId } from '../../../skills/skillIds';
import {
  OPTIONAL_PRACTICE_EVENT,
  PRACTICE_ENTRY,
  type PracticeStage,
} from '../../../skills/optionalPracticeEvent';

export interface PracticeBridge {
  emitTo(target: string, event: string, payload: unknown): Promise<void>;
}

export interface PracticeStep {
  readonly correlationId: string;
  readonly petId: string;
  readonly skill: NativeSkillId;
  readonly stage: PracticeStage;
  readonly intentId?: string;
  readonly reason?: string;
}

export type PracticeReporter = (step: PracticeStep) => void;

// Best effort, like the other analytics of this window: a failed delivery is dropped.
export function createPracticeReporter(bridge: PracticeBridge, now: () => number): PracticeReporter {
  return (step) => {
    bridge
      .emitTo('main', OPTIONAL_PRACTICE_EVENT, {
        correlation_id: step.correlationId,
        pet_id: step.petId,
        skill: catalogSkillId(step.skill),
        stage: step.stage,
        entry: PRACTICE_ENTRY,
        intent_id: step.intentId ?? null,
        reason: step.reason ?? null,
        occurred_at_ms: Math.max(0, Math.floor(now())),
      })
      .catch(() => undefined);
  };
}

export interface HintToPractise {
  readonly correlationId: string;
  readonly petId: string;
  readonly skillId: NativeSkillId;
}

// Plays the hint's skill as one attempt; resolves true when it completed.
export async function practiseHint(
  hint: HintToPractise,
  intentId: string,
  play: (skill: NativeSkillId, intentId: string) => Promise<{ ok: boolean; reason?: string }>,
  report: PracticeReporter,
): Promise<boolean> {
  const step = { correlationId: hint.correlationId, petId: hint.petId, skill: hint.skillId };
  report({ ...step, stage: 'attempted', intentId });
  const outcome = await play(hint.skillId, intentId);
  if (outcome.ok) {
    report({ ...step, stage: 'completed', intentId });
    return true;
  }
  report({ ...step, stage: 'failed', intentId, reason: outcome.reason });
  return false;
}
