// A stand-in for the identity SDK at its module boundary, for vi.mock('firebase/app') and
// vi.mock('firebase/auth'). One signed-in user at a time, changed by the test or by the
// stand-in's sign-in and sign-out; every function is a spy.
import { vi } from 'vitest';

export interface FakeUser {
  uid: string;
  displayName: string | null;
  email: string | null;
  photoURL: string | null;
  getIdToken: ReturnType<typeof vi.fn<(forceRefresh?: boolean) => Promise<string>>>;
}

export function fakeUser(uid: string, fields: Partial<Omit<FakeUser, 'uid'>> = {}): FakeUser {
  return {
    uid,
    displayName: null,
    email: `${uid}@example.test`,
    photoURL: null,
    getIdToken: vi.fn(
      async (forceRefresh?: boolean) => `${uid}-token${forceRefresh ? '-forced' : ''}`,
    ),
    ...fields,
  };
}

export interface FakeCredential {
  readonly providerId: string;
  readonly [field: string]: unknown;
}

export function createFakeFirebase() {
  const stateListeners = new Set<(user: FakeUser | null) => void>();
  const auth = {
    currentUser: null as FakeUser | null,
    languageCode: null as string | null,
    authStateReady: vi.fn(async () => {}),
  };
  const state = {
    apps: [] as unknown[],
    // The user the next credential sign-in signs in, and whether it is new.
    nextUser: fakeUser('u-signed-in'),
    isNewUser: false as boolean | null,
  };

  function setUser(user: FakeUser | null): void {
    auth.currentUser = user;
    stateListeners.forEach((listener) => listener(user));
  }

  const app = {
    getApps: vi.fn(() => state.apps),
    initializeApp: vi.fn((options: object) => {
      const created = { options };
      state.apps.push(created);
      return created;
    }),
  };

  const authModule = {
    browserLocalPersistence: { type: 'LOCAL' },
    initializeAuth: vi.fn((_app: unknown, _deps?: unknown) => auth),
    getAuth: vi.fn(() => auth),
    connectAuthEmulator: vi.fn(),
    setPersistence: vi.fn(async (_auth: unknown, _persistence: unknown) => {}),
    onAuthStateChanged: vi.fn((_auth: unknown, listener: (user: FakeUser | null) => void) => {
      stateListeners.add(listener);
      queueMicrotask(() => listener(auth.currentUser));
      return () => {
        stateListeners.delete(listener);
      };
    }),
    signInWithCredential: vi.fn(async (_auth: unknown, credential: FakeCredential) => {
      setUser(state.nextUser);
      return { user: state.nextUser, credential };
    }),
    getAdditionalUserInfo: vi.fn(() =>
      state.isNewUser === null ? null : { isNewUser: state.isNewUser },
    ),
    updateProfile: vi.fn(async (user: FakeUser, profile: { displayName?: string | null }) => {
      if (profile.displayName !== undefined) {
        user.displayName = profile.displayName;
      }
    }),
    signOut: vi.fn(async () => setUser(null)),
    GoogleAuthProvider: {
      credential: vi.fn((idToken: string | null, accessToken: string | null) => ({
        providerId: 'google.com',
        idToken,
        accessToken,
      })),
    },
    FacebookAuthProvider: {
      credential: vi.fn((accessToken: string) => ({ providerId: 'facebook.com', accessToken })),
    },
    OAuthProvider: class {
      constructor(readonly providerId: string) {}
      credential(options: object): FakeCredential {
        return { providerId: this.providerId, ...options };
      }
    },
  };

  return { auth, state, setUser, app, authModule };
}

export type FakeFirebase = ReturnType<typeof createFakeFirebase>;

// A module of the stand-in as vi.mock's factory returns it. Mocked modules outlive
// vi.resetModules(), so the module reads the test's current stand-in at every use:
//   const firebase = vi.hoisted(() => ({ fake: null as unknown as FakeFirebase }));
//   vi.mock('firebase/auth', async () =>
//     (await import('./testing/fakeFirebase')).delegate(() => firebase.fake.authModule));
export function delegate(current: () => object): object {
  return new Proxy(
    {},
    {
      get: (_target, key) => (current() as Record<PropertyKey, unknown>)[key],
      has: (_target, key) => key in current(),
      ownKeys: () => Reflect.ownKeys(current()),
      getOwnPropertyDescriptor: (_target, key) => ({
        configurable: true,
        enumerable: true,
        value: (current() as Record<PropertyKey, unknown>)[key],
      }),
    },
  );
}
