// The back end's answer on whether the account may be asked about training with treats, and
// the two requests that read and change it.
import { z } from 'zod';

import {
  ApiRequestError,
  apiFetch,
  authorizedFetch,
  DEFAULT_REQUEST_TIMEOUT_MS,
  getClientMetaHeaders,
  getFirebaseIdTokenForUid,
  languageHeaders,
  readErrorMessage,
  signOutFirebaseIfUid,
  type TokenSource,
} from '../frame/api';
import type { SurveySession } from './surveySession';

const dateTime = z.iso.datetime({ offset: true });
const count = z.number().int().nonnegative();

export const treatsSkillsEligibilitySchema = z.strictObject({
  eligible: z.boolean(),
  qualifiedAt: dateTime.nullable(),
  submittedAt: dateTime.nullable(),
  onboardingCompleted: z.boolean(),
  learnedNonOnboardingSkillCount: count,
  completedSkillUseCount: count,
});

export type TreatsSkillsEligibility = z.infer<typeof treatsSkillsEligibilitySchema>;

export const ELIGIBILITY_PATH = '/api/surveys/treats-skills/eligibility';
export const ELIGIBILITY_TIMEOUT_MS = DEFAULT_REQUEST_TIMEOUT_MS;

export type EligibilityChange =
  | { action: 'record-skill-use'; intentId: string; petId: string; skillId: string }
  | { action: 'submit' };

export interface EligibilityClient {
  // One request runs at a time per account session; callers that overlap share its answer.
  check(session: SurveySession): Promise<TreatsSkillsEligibility>;
  change(session: SurveySession, body: EligibilityChange): Promise<TreatsSkillsEligibility>;
}

export interface EligibilityClientOptions {
  headers?: () => Promise<Record<string, string>>;
  tokensFor?: (session: SurveySession) => TokenSource;
}

// Tokens for this account session only: once the session has changed there is no token, so
// nothing is sent for an account that is gone, and its refusal signs nobody out.
export function sessionBoundTokens(session: SurveySession): TokenSource {
  return {
    async getIdToken(forceRefresh) {
      if (!session.isCurrent()) {
        return null;
      }
      const token = await getFirebaseIdTokenForUid(session.uid, forceRefresh);
      return session.isCurrent() ? token : null;
    },
    async onTokenRevoked() {
      if (session.isCurrent()) {
        await signOutFirebaseIfUid(session.uid);
      }
    },
  };
}

async function defaultHeaders(): Promise<Record<string, string>> {
  return { Accept: 'application/json', ...languageHeaders(), ...(await getClientMetaHeaders()) };
}

async function answerOf(response: Response, label: string): Promise<TreatsSkillsEligibility> {
  if (!response.ok) {
    const fallback = `${label} failed: ${response.status}`;
    throw new ApiRequestError(response.status, await readErrorMessage(response, fallback));
  }
  const checked = treatsSkillsEligibilitySchema.safeParse(await response.json());
  if (!checked.success) {
    throw new Error(`${label}: unexpected answer`, { cause: checked.error });
  }
  return checked.data;
}

export function createEligibilityClient(options: EligibilityClientOptions = {}): EligibilityClient {
  const headersOf = options.headers ?? defaultHeaders;
  const tokensFor = options.tokensFor ?? sessionBoundTokens;
  const running = new Map<string, Promise<TreatsSkillsEligibility>>();

  const send = async (session: SurveySession, body: EligibilityChange | null, label: string) => {
    const headers = { ...(await headersOf()) };
    if (body !== null) {
      headers['Content-Type'] = 'application/json';
    }
    const response = await authorizedFetch(tokensFor(session), (token) =>
      apiFetch(
        ELIGIBILITY_PATH,
        {
          method: body === null ? 'GET' : 'POST',
          headers: { ...headers, Authorization: `Bearer ${token}` },
          body: body === null ? undefined : JSON.stringify(body),
        },
        { timeoutMs: ELIGIBILITY_TIMEOUT_MS },
      ),
    );
    return answerOf(response, label);
  };

  return {
    check(session) {
      const shared = running.get(session.key);
      if (shared !== undefined) {
        return shared;
      }
      const request = send(session, null, 'Treats & Skills eligibility').finally(() => {
        running.delete(session.key);
      });
      running.set(session.key, request);
      return request;
    },
    change(session, body) {
      return send(session, body, `Treats & Skills ${body.action}`);
    },
  };
}
