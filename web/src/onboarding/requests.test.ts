// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiRequestError, AuthError, CLIENT_CAPABILITIES, type TokenSource } from '../frame/api';
import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { builtInCatalog } from './catalog';
import { InvalidAnswerError } from './failureFields';
import {
  adoptCompanion,
  cardDate,
  completeOnboarding,
  failureMessage,
  fetchAdoptionCatalog,
  localMoveInDate,
  placeholderResidentId,
  prepareCertificate,
  prepareMoveInRegistration,
  RESIDENT_ID_PATTERN,
} from './requests';

const BASE = 'http://127.0.0.1:8080';
const tokens: TokenSource = { getIdToken: async () => 'tok' };
const petId = '6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b';

type Call = { url: string; init: RequestInit };

describe('onboarding requests', () => {
  let bridge: FakeBridge;
  let calls: Call[];
  let answers: Response[];

  beforeEach(() => {
    bridge = createFakeBridge();
    bridge.handle('plugin:app|version', () => '3.1.1');
    calls = [];
    answers = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push({ url, init });
        const next = answers.shift();
        if (next === undefined) {
          throw new TypeError('Failed to fetch');
        }
        return next;
      }),
    );
  });
  afterEach(() => {
    bridge.uninstall();
    vi.unstubAllGlobals();
  });

  const json = (body: unknown, status = 200, statusText = '') =>
    new Response(JSON.stringify(body), { status, statusText });
  const headersOf = (call: Call | undefined) => call?.init.headers as Record<string, string>;

  it.each([
    [
      'certificate',
      () => prepareCertificate({ companionId: 'c1', moveInDate: '2026-12-16' }, tokens),
      '/api/adoption/certificate',
      { companionId: 'c1', moveInDate: '2026-12-16' },
      { companionId: 'c1', residentId: 'CV-26-AB12CD', moveInDate: '2026-12-16' },
    ],
    [
      'adoption',
      () =>
        adoptCompanion(
          { companionId: 'c1', name: 'Bean', residentId: 'CV-26-AB12CD', moveInDate: '2026-12-16' },
          tokens,
        ),
      '/api/adoption/adopt',
      { companionId: 'c1', name: 'Bean', residentId: 'CV-26-AB12CD', moveInDate: '2026-12-16' },
      { petId, companionId: 'c1', name: 'Bean', residentId: 'CV-26-AB12CD', moveInDate: '2026-12-16', source: 'adopted' },
    ],
    [
      'registration of a new pet',
      () => prepareMoveInRegistration({ moveInDate: '2026-12-16', petId: null }, tokens),
      '/api/move-in-registrations',
      { moveInDate: '2026-12-16' },
      { residentId: 'CV-261216-0042', moveInDate: '2026-12-16' },
    ],
    [
      'registration of an existing pet',
      () => prepareMoveInRegistration({ moveInDate: '2026-12-16', petId }, tokens),
      '/api/move-in-registrations',
      { moveInDate: '2026-12-16', petId },
      { residentId: 'CV-261216-0042', moveInDate: '2026-12-16' },
    ],
  ])('sends the %s as the back end expects and checks its answer', async (_, call, path, body, answer) => {
    answers.push(json(answer));
    await expect(call()).resolves.toEqual(answer);
    expect(calls).toHaveLength(1);
    expect(calls[0]?.url).toBe(BASE + path);
    expect(calls[0]?.init).toMatchObject({ method: 'POST', cache: 'no-store' });
    expect(JSON.parse(String(calls[0]?.init.body))).toEqual(body);
    expect(headersOf(calls[0])).toMatchObject({
      Accept: 'application/json',
      'Content-Type': 'application/json',
      Authorization: 'Bearer tok',
      language: 'en',
      'X-App-Version': '3.1.1',
    });
  });

  it.each([
    ['a malformed resident id', { companionId: 'c1', residentId: 'CV-2026-1', moveInDate: '2026-12-16' }],
    ['a malformed date', { companionId: 'c1', residentId: 'CV-26-AB12CD', moveInDate: '16.12.2026' }],
    ['a missing field', { companionId: 'c1', residentId: 'CV-26-AB12CD' }],
  ])('refuses a certificate with %s', async (_, answer) => {
    answers.push(json(answer));
    await expect(
      prepareCertificate({ companionId: 'c1', moveInDate: '2026-12-16' }, tokens),
    ).rejects.toBeInstanceOf(InvalidAnswerError);
  });

  it('fails without a session before sending', async () => {
    await expect(
      prepareMoveInRegistration({ moveInDate: '2026-12-16' }, { getIdToken: async () => null }),
    ).rejects.toBeInstanceOf(AuthError);
    expect(calls).toEqual([]);
  });

  it.each([
    ['the envelope message', { error: { message: 'resident id unavailable' } }, 'resident id unavailable'],
    ['the first listed error with its path', { error: { issues: [{ path: ['body', 'moveInDate'], message: 'bad date' }] } }, 'body.moveInDate: bad date'],
    ['a listed error without a path', { error: { issues: [{ path: [], message: 'bad' }] } }, 'bad'],
    ['an empty message falls to the label', { error: { message: '' } }, 'Prepare adoption certificate failed: 409 Conflict'],
  ])('takes %s for a failure', async (_, body, message) => {
    answers.push(json(body, 409, 'Conflict'));
    const failure = prepareCertificate({ companionId: 'c1', moveInDate: '2026-12-16' }, tokens);
    await expect(failure).rejects.toBeInstanceOf(ApiRequestError);
    await expect(failure).rejects.toMatchObject({ status: 409, message });
  });

  it('labels each call in its fallback text', async () => {
    expect(await failureMessage(new Response('x', { status: 500, statusText: 'Oops' }), 'Adopt companion')).toBe(
      'Adopt companion failed: 500 Oops',
    );
  });

  it('lists companions signed out without a token and signed in with one, sharing overlapping loads', async () => {
    const catalog = builtInCatalog();
    answers.push(json(catalog));
    await expect(fetchAdoptionCatalog(null, 'ja')).resolves.toEqual(catalog);
    expect(calls[0]?.url).toBe(`${BASE}/api/adoption/companions`);
    expect(headersOf(calls[0])).not.toHaveProperty('Authorization');
    // Appended after the client's own list, as a header container's append joins.
    expect(headersOf(calls[0])?.['X-Client-Capabilities']).toBe(
      `${CLIENT_CAPABILITIES.join(',')}, adoption-catalog-summary-v1`,
    );
    expect(headersOf(calls[0])?.language).toBe('ja');

    answers.push(json(catalog));
    const first = fetchAdoptionCatalog({ uid: 'u1', tokens }, 'en');
    const second = fetchAdoptionCatalog({ uid: 'u1', tokens }, 'en');
    expect(second).toBe(first);
    await first;
    expect(calls).toHaveLength(2);
    expect(headersOf(calls[1])?.Authorization).toBe('Bearer tok');
  });

  it('completes onboarding through the native command and checks its answer', async () => {
    const result = { accountUid: 'u1', settings: { onboardingEligible: false }, userPetCache: null };
    bridge.handle('complete_onboarding', () => result);
    await expect(completeOnboarding()).resolves.toEqual(result);
    expect(bridge.callsTo('complete_onboarding')).toHaveLength(1);
    bridge.handle('complete_onboarding', () => ({ settings: {} }));
    await expect(completeOnboarding()).rejects.toBeInstanceOf(InvalidAnswerError);
  });
});

describe('resident ids and dates', () => {
  it.each([
    ['CV-26-AB12CD', true],
    ['CV-261216-001', true],
    ['CV-261216-0012345', true],
    ['CV-26-ab12cd', false],
    ['CV-26-AB12C', false],
    ['CV-261216-01', false],
    ['XV-26-AB12CD', false],
  ])('%s matches: %s', (id, matches) => {
    expect(RESIDENT_ID_PATTERN.test(id)).toBe(matches);
  });

  it('forms the local date, the card date and the placeholder id', () => {
    const now = new Date(2027, 0, 5, 23, 59);
    expect(localMoveInDate(now)).toBe('2027-01-05');
    expect(cardDate('2027-01-05')).toBe('2027.01.05');
    expect(placeholderResidentId(now)).toBe('CV-27-XXXXXX');
  });
});
