import { describe, expect, it } from 'vitest';

import { OPTIONAL_PRACTICE_EVENT, optionalPracticeSchema } from '../../../skills/optionalPracticeEvent';
import { createPracticeReporter, practiseHint, type PracticeStep } from './optionalPractice';

const INTENT = '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f';
const HINT = { correlationId: 'c-1', petId: 'pet-1', skillId: 'high-five' as const };

describe('createPracticeReporter', () => {
  it('sends the main window records its reader accepts', async () => {
    const sent: { target: string; event: string; payload: unknown }[] = [];
    const report = createPracticeReporter(
      { emitTo: async (target, event, payload) => void sent.push({ target, event, payload }) },
      () => 1234.7,
    );
    report({ ...HINT, skill: 'high-five', stage: 'shown' });
    report({ ...HINT, skill: 'walk-off-screen', stage: 'failed', intentId: INTENT, reason: 'busy' });
    expect(sent.map((s) => [s.target, s.event])).toEqual([
      ['main', OPTIONAL_PRACTICE_EVENT],
      ['main', OPTIONAL_PRACTICE_EVENT],
    ]);
    expect(sent[0]?.payload).toEqual({
      correlation_id: 'c-1',
      pet_id: 'pet-1',
      skill: 'high_five',
      stage: 'shown',
      entry: 'skill_hint',
      intent_id: null,
      reason: null,
      occurred_at_ms: 1234,
    });
    for (const { payload } of sent) {
      expect(optionalPracticeSchema.safeParse(payload).success).toBe(true);
    }
  });

  it('drops a failed delivery', async () => {
    const report = createPracticeReporter({ emitTo: () => Promise.reject(new Error('gone')) }, () => 0);
    expect(() => report({ ...HINT, skill: 'sit', stage: 'shown' })).not.toThrow();
  });
});

describe('practiseHint', () => {
  it.each([
    ['a completed play', { ok: true }, true, [['attempted', null], ['completed', null]]],
    ['a failed play', { ok: false, reason: 'resources-unavailable' }, false, [['attempted', null], ['failed', 'resources-unavailable']]],
  ])('reports %s under one intent', async (_name, outcome, completed, stages) => {
    const steps: PracticeStep[] = [];
    const played: [string, string][] = [];
    const result = await practiseHint(
      HINT,
      INTENT,
      async (skill, intentId) => {
        played.push([skill, intentId]);
        return outcome;
      },
      (step) => steps.push(step),
    );
    expect(result).toBe(completed);
    expect(played).toEqual([['high-five', INTENT]]);
    expect(steps.map((step) => [step.stage, step.reason ?? null])).toEqual(stages);
    expect(steps.every((step) => step.intentId === INTENT && step.correlationId === 'c-1')).toBe(true);
  });
});
