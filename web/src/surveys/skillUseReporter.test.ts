// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { frameKeys } from '../frame/storage';
import { createSkillUseReporter, SKILL_USE_FAILURE, skillUseMatters } from './skillUseReporter';
import { createSessionTracker } from './surveySession';
import { readStoredEligibility } from './surveyStorage';
import { fakeEligibility, NOT_QUALIFIED } from './testing/fakeEligibility';
import { memoryArea } from './testing/memoryArea';

const NOW = 1_800_000_000_000;

function use(accountUid: string, intent: number) {
  return {
    accountUid,
    intentId: `00000000-0000-4000-8000-00000000000${intent}`,
    petId: '11111111-1111-4111-8111-111111111111',
    skillId: 'sit',
  };
}

function setup(uid: string | null = 'acct-1', stored: Record<string, string> = {}) {
  const sessions = createSessionTracker();
  sessions.follow(uid);
  const storage = memoryArea(stored);
  const backEnd = fakeEligibility();
  const reporter = createSkillUseReporter({
    currentSession: sessions.current,
    client: backEnd.client,
    storage,
    now: () => NOW,
  });
  return { sessions, storage, backEnd, reporter };
}

const stored = (uid: string, response: Partial<typeof NOT_QUALIFIED>) => ({
  [frameKeys.treatsSkillsSurveyEligibility(uid)]: JSON.stringify({
    checkedAt: 1,
    response: { ...NOT_QUALIFIED, ...response },
  }),
});

// Lets every settled promise run on.
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('skillUseMatters', () => {
  const at = '2026-12-01T10:00:00.000Z';
  it.each([
    ['nothing stored', null, true],
    ['no use counted yet', { completedSkillUseCount: 0 }, true],
    ['one use counted', { completedSkillUseCount: 1 }, true],
    ['two uses counted', { completedSkillUseCount: 2 }, false],
    ['a qualified account', { qualifiedAt: at, completedSkillUseCount: 0 }, false],
    ['an answered survey', { submittedAt: at, completedSkillUseCount: 0 }, false],
  ])('with %s: %s', (_name, response, matters) => {
    const record =
      response === null ? null : { checkedAt: 1, response: { ...NOT_QUALIFIED, ...response } };
    expect(skillUseMatters(record)).toBe(matters);
  });
});

describe('skillUseReporter', () => {
  it('sends one report at a time per account and keeps each answer', async () => {
    const { backEnd, reporter, storage } = setup();
    reporter.report(use('acct-1', 1));
    reporter.report(use('acct-1', 2));
    await settle();
    expect(backEnd.waiting()).toHaveLength(1);
    expect(backEnd.waiting()[0].body).toMatchObject({
      action: 'record-skill-use',
      intentId: use('acct-1', 1).intentId,
    });

    backEnd.answer({ completedSkillUseCount: 1 });
    await settle();
    expect(backEnd.waiting()).toHaveLength(1);
    expect(backEnd.waiting()[0].body).toMatchObject({ intentId: use('acct-1', 2).intentId });
    expect(readStoredEligibility(storage, 'acct-1')).toEqual({
      checkedAt: NOW,
      response: { ...NOT_QUALIFIED, completedSkillUseCount: 1 },
    });
    backEnd.answer({ completedSkillUseCount: 2 });
    await reporter.pending('acct-1');
    expect(readStoredEligibility(storage, 'acct-1')?.response.completedSkillUseCount).toBe(2);
  });

  it('stops reporting once the stored answer says the uses no longer matter', async () => {
    const { backEnd, reporter } = setup();
    reporter.report(use('acct-1', 1));
    reporter.report(use('acct-1', 2));
    await settle();
    backEnd.answer({ completedSkillUseCount: 2 });
    await reporter.pending('acct-1');
    expect(backEnd.waiting()).toEqual([]);
  });

  it.each([
    ['qualified', { qualifiedAt: '2026-12-01T10:00:00.000Z' }],
    ['answered', { submittedAt: '2026-12-01T10:00:00.000Z' }],
    ['counted twice', { completedSkillUseCount: 2 }],
  ])('sends nothing for an account already %s', async (_name, response) => {
    const { backEnd, reporter } = setup('acct-1', stored('acct-1', response));
    reporter.report(use('acct-1', 1));
    await reporter.pending('acct-1');
    expect(backEnd.waiting()).toEqual([]);
  });

  it('sends nothing for an account that is not the signed-in one', async () => {
    const { backEnd, reporter } = setup('acct-2');
    reporter.report(use('acct-1', 1));
    await reporter.pending('acct-1');
    expect(backEnd.waiting()).toEqual([]);
  });

  it('drops the answer when the session changed meanwhile', async () => {
    const { backEnd, reporter, sessions, storage } = setup();
    reporter.report(use('acct-1', 1));
    await settle();
    sessions.follow(null);
    sessions.follow('acct-1');
    backEnd.answer({ completedSkillUseCount: 1 });
    await reporter.pending('acct-1');
    expect(readStoredEligibility(storage, 'acct-1')).toBeNull();
  });

  it('logs a failure and goes on with the next report', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { backEnd, reporter } = setup();
    reporter.report(use('acct-1', 1));
    reporter.report(use('acct-1', 2));
    await settle();
    backEnd.fail();
    await settle();
    expect(backEnd.waiting()).toHaveLength(1);
    expect(warn).toHaveBeenCalledWith(SKILL_USE_FAILURE, expect.any(TypeError));
    backEnd.answer();
    await expect(reporter.pending('acct-1')).resolves.toBeUndefined();
  });

  it('keeps the accounts apart: one waiting account does not hold up another', async () => {
    const { backEnd, reporter, sessions } = setup();
    reporter.report(use('acct-1', 1));
    await settle();
    sessions.follow('acct-2');
    reporter.report(use('acct-2', 2));
    await settle();
    // acct-1's report still waits, and acct-2's was sent all the same.
    expect(backEnd.waiting().map((request) => request.uid)).toEqual(['acct-1', 'acct-2']);
  });
});
