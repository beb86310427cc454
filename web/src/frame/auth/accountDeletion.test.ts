// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setIdentityProvider } from '../api/identity';
import { createFakeBridge, type FakeBridge } from '../bridge';
import { MessageError } from '../i18n';
import { frameKeys } from '../storage';
import { claimAccountDeletionSurvey, confirmAccountDeletion } from './accountDeletion';

const identity = vi.hoisted(() => ({ signOutFirebase: vi.fn(async () => {}) }));
vi.mock('./identity', () => identity);

const uid = 'u1';
const accountKeys = [
  frameKeys.accountDeletionSurveyShown(uid),
  frameKeys.superpowersDiscoverySeen(uid),
  'ask:turn-ratings:v1:u1',
];
const otherKeys = ['ask:turn-ratings:v1:u10', 'deviceSocket.deviceId'];

describe('account deletion', () => {
  let bridge: FakeBridge;
  let order: string[];
  let fetchMock: ReturnType<typeof vi.fn>;
  const steps = {
    closeDialog: vi.fn(() => void order.push('close dialog')),
    signOutAccount: vi.fn(async () => void order.push('sign-out step')),
  };

  function answer(status: number, body: string) {
    fetchMock.mockImplementationOnce(async (url: string, init: RequestInit) => {
      order.push(`${init.method} ${url}`);
      return new Response(body, { status });
    });
  }

  beforeEach(() => {
    order = [];
    bridge = createFakeBridge();
    bridge.handle('plugin:app|version', () => '3.1.1');
    bridge.handle('purge_account_local_data', (args) => {
      order.push(`purge ${args.uid}`);
      return null;
    });
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    identity.signOutFirebase.mockImplementation(async () => void order.push('sign out'));
    setIdentityProvider({
      getIdToken: async () => 'token-u1',
      getIdTokenForUid: async () => 'token-u1',
      signOut: async () => {},
      signOutIfUid: async () => {},
    });
    for (const key of [...accountKeys, ...otherKeys]) {
      window.localStorage.setItem(key, '1');
    }
  });
  afterEach(() => {
    setIdentityProvider(null);
    bridge.uninstall();
    window.localStorage.clear();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('deletes at the back end, signs out, then forgets the account on this machine', async () => {
    answer(200, '{"deleted":true}');

    await confirmAccountDeletion(uid, steps);

    expect(order).toEqual([
      'DELETE http://127.0.0.1:8080/api/auth/me',
      'sign out',
      'close dialog',
      'sign-out step',
      'purge u1',
    ]);
    const [, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(init.headers).toMatchObject({
      Accept: 'application/json',
      Authorization: 'Bearer token-u1',
      'X-App-Version': '3.1.1',
    });
    expect(Object.keys(window.localStorage).sort()).toEqual([...otherKeys].sort());
  });

  it.each([
    ['a failure status', 500, '{"error":"nope"}'],
    ['an unconfirmed deletion', 200, '{"deleted":false}'],
    ['an answer with more', 200, '{"deleted":true,"later":true}'],
    ['an unreadable answer', 200, 'deleted'],
  ])('%s leaves the account signed in and as it was', async (_case, status, body) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    answer(status, body);

    const deletion = confirmAccountDeletion(uid, steps);

    await expect(deletion).rejects.toBeInstanceOf(MessageError);
    await expect(deletion).rejects.toThrow("We couldn't delete your account. Please try again.");
    expect(error).toHaveBeenCalledWith('[account] deletion failed', expect.any(Error));
    expect(order).toEqual(['DELETE http://127.0.0.1:8080/api/auth/me']);
    expect(Object.keys(window.localStorage)).toHaveLength(accountKeys.length + otherKeys.length);
  });

  it('goes on when the sign-out after the deletion fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    answer(200, '{"deleted":true}');
    identity.signOutFirebase.mockRejectedValueOnce(new Error('offline'));

    await confirmAccountDeletion(uid, steps);

    expect(warn).toHaveBeenCalledWith(
      '[account] sign-out after deletion failed',
      expect.any(Error),
    );
    expect(order.slice(1)).toEqual(['close dialog', 'sign-out step', 'purge u1']);
  });

  it('shows the survey on the first deletion request of an account only', () => {
    window.localStorage.clear();
    expect([claimAccountDeletionSurvey('u1'), claimAccountDeletionSurvey('u1')]).toEqual([
      true,
      false,
    ]);
    expect(claimAccountDeletionSurvey('u2')).toBe(true);
    expect(window.localStorage.getItem('account-deletion-survey-shown:u1')).toBe('1');
  });
});
