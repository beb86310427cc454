// The onboarding's back-end calls and its native completion.
import { z } from 'zod';

import {
  ApiRequestError,
  appendCapability,
  apiFetch,
  authorizedFetch,
  getClientMetaHeaders,
  languageHeaders,
  sessionTokenSource,
  type TokenSource,
} from '../frame/api';
import { invoke } from '../frame/bridge';
import { type AdoptionCatalog, adoptionCatalogSchema } from './catalog';
import { InvalidAnswerError } from './failureFields';

export const RESIDENT_ID_PATTERN = /^CV-(?:\d{2}-[A-Z0-9]{6}|\d{6}-\d{3,})$/;
export const MOVE_IN_DATE_PATTERN = /^\d{4}-\d{2}-\d{2}$/;
export const CATALOG_CAPABILITY = 'adoption-catalog-summary-v1';

const residentId = z.string().regex(RESIDENT_ID_PATTERN);
const moveInDate = z.string().regex(MOVE_IN_DATE_PATTERN);

const certificateAnswer = z.object({ companionId: z.string().min(1), residentId, moveInDate });
const adoptionAnswer = z.object({
  petId: z.uuid(),
  companionId: z.string().min(1),
  name: z.string(),
  residentId,
  moveInDate,
  source: z.literal('adopted'),
});
const registrationAnswer = z.object({ residentId, moveInDate });

export type Certificate = z.infer<typeof certificateAnswer>;
export type Adoption = z.infer<typeof adoptionAnswer>;
export type Registration = z.infer<typeof registrationAnswer>;

export interface AdoptionRecord {
  companionId: string;
  name: string;
  residentId: string;
  moveInDate: string;
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

// The user's local date, YYYY-MM-DD.
export function localMoveInDate(now: Date = new Date()): string {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// The ID cards' date form, YYYY.MM.DD.
export function cardDate(date: string): string {
  return date.replaceAll('-', '.');
}

// Shown while the resident ID is awaited.
export function placeholderResidentId(now: Date = new Date()): string {
  return `CV-${pad(now.getFullYear() % 100)}-XXXXXX`;
}

function member(value: unknown, key: string): unknown {
  return typeof value === 'object' && value !== null && Object.hasOwn(value, key)
    ? (value as Record<string, unknown>)[key]
    : undefined;
}

// The failure text of an answer: the envelope's message, else the first entry of its error
// list, else the label.
export async function failureMessage(response: Response, label: string): Promise<string> {
  let body: unknown;
  try {
    body = JSON.parse(await response.clone().text());
  } catch {
    body = undefined;
  }
  const error = member(body, 'error');
  const message = member(error, 'message');
  if (typeof message === 'string' && message !== '') {
    return message;
  }
  const issues = member(error, 'issues');
  if (Array.isArray(issues) && issues.length > 0) {
    const first: unknown = issues[0];
    const path = member(first, 'path');
    const text = member(first, 'message');
    if (typeof text === 'string') {
      const joined = Array.isArray(path) ? path.map(String).join('.') : '';
      return joined === '' ? text : `${joined}: ${text}`;
    }
  }
  return `${label} failed: ${response.status} ${response.statusText}`;
}

async function checkedAnswer<T>(
  response: Response,
  label: string,
  schema: z.ZodType<T>,
): Promise<T> {
  if (!response.ok) {
    throw new ApiRequestError(response.status, await failureMessage(response, label));
  }
  let body: unknown;
  try {
    body = await response.json();
  } catch (error) {
    throw new InvalidAnswerError(`${label}: answer is not JSON`, { cause: error });
  }
  const result = schema.safeParse(body);
  if (!result.success) {
    throw new InvalidAnswerError(`${label}: unexpected answer`, { cause: result.error });
  }
  return result.data;
}

async function baseHeaders(): Promise<Record<string, string>> {
  return { Accept: 'application/json', ...languageHeaders(), ...(await getClientMetaHeaders()) };
}

async function postJson<T>(
  path: string,
  body: object,
  label: string,
  schema: z.ZodType<T>,
  tokens: TokenSource,
): Promise<T> {
  const headers = { ...(await baseHeaders()), 'Content-Type': 'application/json' };
  const response = await authorizedFetch(tokens, (token) =>
    apiFetch(path, {
      method: 'POST',
      headers: { ...headers, Authorization: `Bearer ${token}` },
      body: JSON.stringify(body),
    }),
  );
  return checkedAnswer(response, label, schema);
}

export function prepareCertificate(
  input: { companionId: string; moveInDate: string },
  tokens: TokenSource = sessionTokenSource,
): Promise<Certificate> {
  return postJson(
    '/api/adoption/certificate',
    { companionId: input.companionId, moveInDate: input.moveInDate },
    'Prepare adoption certificate',
    certificateAnswer,
    tokens,
  );
}

export function adoptCompanion(
  record: AdoptionRecord,
  tokens: TokenSource = sessionTokenSource,
): Promise<Adoption> {
  return postJson(
    '/api/adoption/adopt',
    {
      companionId: record.companionId,
      name: record.name,
      residentId: record.residentId,
      moveInDate: record.moveInDate,
    },
    'Adopt companion',
    adoptionAnswer,
    tokens,
  );
}

export function prepareMoveInRegistration(
  input: { moveInDate: string; petId?: string | null },
  tokens: TokenSource = sessionTokenSource,
): Promise<Registration> {
  const body: { moveInDate: string; petId?: string } = { moveInDate: input.moveInDate };
  if (input.petId !== undefined && input.petId !== null) {
    body.petId = input.petId;
  }
  return postJson(
    '/api/move-in-registrations',
    body,
    'Prepare move-in registration',
    registrationAnswer,
    tokens,
  );
}

const sharedLoads = new Map<string, Promise<AdoptionCatalog>>();

// The live catalog: signed out without a token, signed in with the session's. Loads for the
// same account and locale that overlap share one request.
export function fetchAdoptionCatalog(
  account: { uid: string; tokens?: TokenSource } | null,
  locale: string,
): Promise<AdoptionCatalog> {
  const key = `${account?.uid ?? ''}\u0000${locale}`;
  const running = sharedLoads.get(key);
  if (running !== undefined) {
    return running;
  }
  const load = (async () => {
    const headers = { ...(await baseHeaders()), ...languageHeaders(locale) };
    appendCapability(headers, CATALOG_CAPABILITY);
    const send = (token: string | null) =>
      apiFetch('/api/adoption/companions', {
        method: 'GET',
        headers: token === null ? headers : { ...headers, Authorization: `Bearer ${token}` },
      });
    const response =
      account === null
        ? await send(null)
        : await authorizedFetch(account.tokens ?? sessionTokenSource, (token) => send(token));
    return checkedAnswer(response, 'List companions', adoptionCatalogSchema);
  })().finally(() => {
    sharedLoads.delete(key);
  });
  sharedLoads.set(key, load);
  return load;
}

const petMutationResult = z.object({
  accountUid: z.string().nullable(),
  settings: z.record(z.string(), z.unknown()),
  userPetCache: z.unknown(),
});

export type PetMutationResult = z.infer<typeof petMutationResult>;

// Clears the first-run mark in the settings; the answer is for the caller to apply.
export async function completeOnboarding(): Promise<PetMutationResult> {
  const answer = await invoke<unknown>('complete_onboarding');
  const result = petMutationResult.safeParse(answer);
  if (!result.success) {
    throw new InvalidAnswerError('complete_onboarding: unexpected answer', {
      cause: result.error,
    });
  }
  return result.data;
}
