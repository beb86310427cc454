import { invoke } from '../bridge/invoke';
import { accountKeyPatterns } from './accountKeys';
import { deleteAccountConversations, deleteAccountReports } from './askCacheCleanup';
import { localArea, type StorageArea } from './storageArea';

type Step = (uid: string) => unknown;

export interface AccountCleanupSteps {
  purgeNativeData?: Step;
  deleteAskReports?: Step;
  // The Ask module passes its own clearing, memory included; by default only the stored
  // conversations are deleted.
  clearAskConversations?: Step;
  area?: StorageArea;
}

// A step's failure, thrown or rejected, is ignored.
async function attempt(step: Step, uid: string): Promise<void> {
  try {
    await step(uid);
  } catch {
    // Ignored: the clean-up goes on with the next step.
  }
}

// Removes the account's own keys, matched by their exact patterns: a search for the uid as a
// substring of any key would also hit other accounts whose uid contains this one, and shared keys.
export function removeAccountKeys(uid: string, area: StorageArea = localArea): void {
  if (uid === '') {
    return; // no account has it
  }
  const patterns = accountKeyPatterns(uid);
  for (const key of area.keys()) {
    if (patterns.some((pattern) => pattern.test(key))) {
      area.remove(key);
    }
  }
}

// After an account was deleted: the native purge and the Ask reports together, then the Ask
// conversations, then every local key of the account. Signing out removes nothing.
export async function cleanUpDeletedAccount(
  uid: string,
  steps: AccountCleanupSteps = {},
): Promise<void> {
  if (uid === '') {
    return;
  }
  const purge = steps.purgeNativeData ?? ((id) => invoke('purge_account_local_data', { uid: id }));
  await Promise.all([
    attempt(purge, uid),
    attempt(steps.deleteAskReports ?? deleteAccountReports, uid),
  ]);
  await attempt(steps.clearAskConversations ?? deleteAccountConversations, uid);
  removeAccountKeys(uid, steps.area ?? localArea);
}
