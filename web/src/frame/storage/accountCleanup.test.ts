// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge/fakeBridge';
import { cleanUpDeletedAccount } from './accountCleanup';
import { accountReportBounds } from './askCacheCleanup';
import { featureKeys as f, frameKeys as k } from './keys';

// Every key bound to one account; some carry the uid URI-encoded.
function accountKeys(uid: string): string[] {
  return [
    k.homepageFirstViewPending(uid),
    k.homepageFirstViewSent(uid),
    k.superpowersDiscoverySeen(uid),
    ...(['tutorial', 'ask', 'reminder', 'filled', 'cooldown'] as const).map((part) =>
      k.aiSuperpowerSurvey(uid, part),
    ),
    k.treatsSkillsSurveyEligibility(uid),
    k.treatsSkillsSurvey(uid, 'filled'),
    k.treatsSkillsSurvey(uid, 'cooldown'),
    k.accountDeletionSurveyShown(uid),
    k.adoptionCatalog(uid, 'en'),
    k.adoptionCatalogV2(uid, 'en'),
    f.askConversationCache(uid),
    f.askTurnRatings(uid),
    f.askAnalytics(uid, 'op-1'),
    f.skillEntry(uid, 'pet-1'),
    f.skillEntryV2(uid, 'pet-1'),
    f.skillFirstUseSent(uid, 'pet-1', 'high-five'),
    f.begMigration(uid),
    f.superpowerResources(uid, 'pet-1', 'cfg-1'),
    f.superpowersAccount(uid),
    f.superpowersActivation(uid, 'pet-1'),
    f.superpowersLocalProfiles(uid),
    f.superpowersQualification(uid),
    f.learningCompletion(uid),
  ];
}

const sharedKeys = [
  k.firstPetVisible,
  k.companionAliveCount,
  k.petWelcome('pet-1'),
  f.deviceSocketDeviceId,
  f.wellnessConfig,
];

// A uid whose encoded form differs from the raw one.
const deleted = 'acct A+1';
const other = 'acct-B';

function storedKeys(): string[] {
  return Object.keys(window.localStorage).sort();
}

describe('account clean-up after a deletion', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
    for (const key of [...accountKeys(deleted), ...accountKeys(other), ...sharedKeys]) {
      window.localStorage.setItem(key, '1');
    }
  });
  afterEach(() => {
    bridge.uninstall();
    window.localStorage.clear();
  });

  it('purges natively, clears the Ask caches and leaves no local key of the account', async () => {
    bridge.handle('purge_account_local_data', () => null);
    const deleteAskReports = vi.fn();
    const clearAskConversations = vi.fn();

    await cleanUpDeletedAccount(deleted, { deleteAskReports, clearAskConversations });

    expect(bridge.callsTo('purge_account_local_data')).toEqual([{ uid: deleted }]);
    expect(deleteAskReports).toHaveBeenCalledWith(deleted);
    expect(clearAskConversations).toHaveBeenCalledWith(deleted);
    expect(storedKeys()).toEqual([...accountKeys(other), ...sharedKeys].sort());
  });

  it('purges and deletes reports together, then conversations, then keys', async () => {
    const purge = bridge.hold('purge_account_local_data');
    const clearAskConversations = vi.fn();
    const deleteAskReports = vi.fn();

    const cleaning = cleanUpDeletedAccount(deleted, { deleteAskReports, clearAskConversations });
    await bridge.settle();
    expect([purge.waiting, deleteAskReports.mock.calls.length]).toEqual([1, 1]);
    expect(clearAskConversations).not.toHaveBeenCalled();
    expect(storedKeys()).toContain(k.accountDeletionSurveyShown(deleted));

    purge.answer(null);
    await cleaning;
    expect(clearAskConversations).toHaveBeenCalledOnce();
    expect(storedKeys()).not.toContain(k.accountDeletionSurveyShown(deleted));
  });

  it('goes on past every failing step', async () => {
    bridge.fail('purge_account_local_data', 'Failed to purge account data: busy');
    await cleanUpDeletedAccount(deleted, {
      deleteAskReports: () => {
        throw new Error('database blocked');
      },
      clearAskConversations: () => Promise.reject(new Error('database closed')),
    });
    expect(storedKeys()).toEqual([...accountKeys(other), ...sharedKeys].sort());
  });

  it('removes the account keys by their patterns, not every key containing the uid', async () => {
    window.localStorage.clear();
    const kept = [
      ...accountKeys('u10'),
      ...accountKeys('xu1'),
      k.petWelcome('u1-pet'),
      f.reminderTutorialLearned('u1'),
      f.askQuotaPrefix + 'u1',
    ];
    for (const key of [...accountKeys('u1'), ...kept]) {
      window.localStorage.setItem(key, '1');
    }
    bridge.handle('purge_account_local_data', () => null);

    await cleanUpDeletedAccount('u1', {
      deleteAskReports: vi.fn(),
      clearAskConversations: vi.fn(),
    });

    expect(storedKeys()).toEqual([...kept].sort());
  });

  it('does nothing for an empty uid', async () => {
    await cleanUpDeletedAccount('');
    expect(bridge.calls).toEqual([]);
    expect(storedKeys()).toHaveLength(accountKeys(deleted).length * 2 + sharedKeys.length);
  });

  it('bounds the report keys to the account and a line feed', () => {
    const { lower, upper } = accountReportBounds('u1');
    const inRange = (key: string) => key >= lower && key < upper;
    expect(['u1\nr-1', 'u1\n', 'u1\n\u4e00', 'u1\n\uffff-x'].every(inRange)).toBe(true);
    expect(['u1', 'u10\nr-1', 'u2\nr-1', 'u1 \nr-1', 'u1\u000b'].some(inRange)).toBe(false);
  });
});
