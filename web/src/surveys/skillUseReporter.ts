// Tells the back end about skill interactions the pet window reports as completed, while they
// can still change whether the account is asked about training.
import type { StorageArea } from '../frame/storage';
import type { EligibilityClient } from './eligibility';
import type { SurveySession } from './surveySession';
import { readStoredEligibility, type StoredEligibility, storeEligibility } from './surveyStorage';

export interface SkillUseReport {
  accountUid: string;
  intentId: string;
  petId: string;
  skillId: string;
}

export interface SkillUseReporter {
  report(use: SkillUseReport): void;
  // Settles once every report queued so far for this account has settled.
  pending(uid: string): Promise<void>;
}

export interface SkillUseReporterOptions {
  currentSession(): SurveySession | null;
  client: EligibilityClient;
  storage: StorageArea;
  now(): number;
}

export const SKILL_USE_FAILURE = '[survey] failed to record completed Skill use';

// Reports matter until the account has qualified or answered, and the back end has counted
// two uses; after that it decides from what it already knows.
export function skillUseMatters(stored: StoredEligibility | null): boolean {
  if (stored === null) {
    return true;
  }
  const { qualifiedAt, submittedAt, completedSkillUseCount } = stored.response;
  return qualifiedAt === null && submittedAt === null && completedSkillUseCount < 2;
}

export function createSkillUseReporter(options: SkillUseReporterOptions): SkillUseReporter {
  const queues = new Map<string, Promise<void>>();

  const send = async (use: SkillUseReport) => {
    const session = options.currentSession();
    if (session === null || session.uid !== use.accountUid) {
      return;
    }
    // Read when the report's turn comes: the one before it may have settled the question.
    if (!skillUseMatters(readStoredEligibility(options.storage, session.uid))) {
      return;
    }
    const answer = await options.client.change(session, {
      action: 'record-skill-use',
      intentId: use.intentId,
      petId: use.petId,
      skillId: use.skillId,
    });
    if (session.isCurrent()) {
      storeEligibility(options.storage, session.uid, options.now(), answer);
    }
  };

  return {
    report(use) {
      const previous = queues.get(use.accountUid) ?? Promise.resolve();
      const next = previous
        .then(() => send(use))
        .catch((error: unknown) => {
          console.warn(SKILL_USE_FAILURE, error);
        });
      queues.set(use.accountUid, next);
      void next.then(() => {
        if (queues.get(use.accountUid) === next) {
          queues.delete(use.accountUid);
        }
      });
    },
    pending(uid) {
      return queues.get(uid) ?? Promise.resolve();
    },
  };
}
