// A signed-in (or signed-out) main shell for screen tests: its session, the account's pet list
// and catalogue, and a back end that answers every pet request from a handler of the test's.
import { vi } from 'vitest';

import type { AuthSessionHook } from '../../frame/auth';
import { builtInCatalog } from '../../onboarding';
import type { PetRequest } from '../../pet-assets/reference';
import type { AccountPet } from '../accountPets';
import type { MainShellServices } from '../MainShell';

export function sessionFor(uid: string | null): AuthSessionHook {
  return {
    authSession: uid === null ? null : { uid, displayName: null, email: null, photoUrl: null },
    authReady: true,
    authError: null,
    setAuthError: vi.fn(),
    signInWithProvider: vi.fn(async () => null),
    signOutAccount: vi.fn(async () => {}),
    invalidateAuthSessionForReauthentication: vi.fn(),
  };
}

export type BackEnd = (request: PetRequest<unknown>) => unknown;

// Without a handler of the test's, the account's pet list on the back end is empty.
export function shellServices(
  uid: string | null,
  accountPets: AccountPet[] = [],
  backEnd?: BackEnd,
) {
  const requests: PetRequest<unknown>[] = [];
  const session = sessionFor(uid);
  const services = {
    useSession: () => session,
    loadAccountPets: vi.fn(async () => accountPets),
    loadCatalog: vi.fn(async () => builtInCatalog()),
    sendPetRequest: vi.fn(async (request: PetRequest<unknown>) => {
      requests.push(request);
      const answer = backEnd?.(request);
      return request.answer.parse(answer === undefined ? { pets: [] } : await answer);
    }) as unknown as MainShellServices['sendPetRequest'],
    startGenerationSweep: vi.fn(() => ({ requestPet: vi.fn(), stop: vi.fn() })),
    analytics: { track: vi.fn(), flushAnalytics: vi.fn(async () => {}) },
  } satisfies Partial<MainShellServices>;
  return { services, session, requests };
}

// A pet mutation result as the native side answers it.
export function mutation(
  uid: string | null,
  settings: Record<string, unknown>,
  userPetCache: Record<string, unknown> | null = null,
) {
  return {
    accountUid: uid,
    settings: { locale: 'en', pets: [], onboardingEligible: false, ...settings },
    userPetCache:
      userPetCache === null
        ? null
        : { userPets: [], userPetOverrides: {}, activePetId: null, ...userPetCache },
  };
}

// For screen tests of the whole shell: its console noise muted, and its own back-end readers
// (resource configurations) kept off the network. Undone by vi.restoreAllMocks() and
// vi.unstubAllGlobals().
export function muteShellAndStayOffline(): void {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('offline in tests'))),
  );
}
