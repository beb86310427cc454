import { describe, expect, it } from 'vitest';

import { readSkillUseReport, SKILL_USED_EVENT } from './skillUseEvents';

const REPORT = {
  accountUid: 'uid-1',
  intentId: '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f',
  petId: 'pet-1',
  skillId: 'wand_watch',
};
const record = (payload: unknown, source = 'pet') => ({ event: SKILL_USED_EVENT, id: 1, payload, source });

describe('readSkillUseReport', () => {
  it('takes an exact report from the pet window', () => {
    expect(readSkillUseReport(record(REPORT))).toEqual(REPORT);
  });

  it.each([
    ['another sender', record(REPORT, 'ask')],
    ['the native side', record(REPORT, 'native')],
    ['an extra member', record({ ...REPORT, extra: 1 })],
    ['a blank account', record({ ...REPORT, accountUid: ' ' })],
    ['an intent that is no UUID', record({ ...REPORT, intentId: 'x' })],
  ])('refuses %s', (_, given) => {
    expect(readSkillUseReport(given)).toBeNull();
  });
});
