// An eligibility client whose requests wait until the test answers them, one by one.
import type { EligibilityChange, EligibilityClient, TreatsSkillsEligibility } from '../eligibility';
import type { SurveySession } from '../surveySession';

export const NOT_QUALIFIED: TreatsSkillsEligibility = {
  eligible: false,
  qualifiedAt: null,
  submittedAt: null,
  onboardingCompleted: true,
  learnedNonOnboardingSkillCount: 0,
  completedSkillUseCount: 0,
};

interface Held {
  session: SurveySession;
  body: EligibilityChange | null;
  resolve(answer: TreatsSkillsEligibility): void;
  reject(error: unknown): void;
}

export function fakeEligibility() {
  const held: Held[] = [];
  const hold = (session: SurveySession, body: EligibilityChange | null) =>
    new Promise<TreatsSkillsEligibility>((resolve, reject) => {
      held.push({ session, body, resolve, reject });
    });
  const client: EligibilityClient = {
    check: (session) => hold(session, null),
    change: (session, body) => hold(session, body),
  };
  const next = () => {
    const request = held.shift();
    if (request === undefined) {
      throw new Error('no request is waiting');
    }
    return request;
  };
  return {
    client,
    waiting: () => held.map(({ session, body }) => ({ uid: session.uid, body })),
    answer: (answer: Partial<TreatsSkillsEligibility> = {}) =>
      next().resolve({ ...NOT_QUALIFIED, ...answer }),
    fail: (error: unknown = new TypeError('Failed to fetch')) => next().reject(error),
  };
}
