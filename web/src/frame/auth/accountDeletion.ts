// Deleting the signed-in account: the back end first; only when it confirmed, signing out and
// forgetting what this machine kept for the account.
import { z } from 'zod';

import { apiFetch } from '../api/apiFetch';
import { authorizedFetch } from '../api/authorizedFetch';
import { getClientMetaHeaders } from '../api/clientMetaHeaders';
import { sessionTokenSource } from '../api/tokenSources';
import { makeUiMessage, MessageError } from '../i18n';
import { cleanUpDeletedAccount, frameKeys, localArea, readFlag, writeFlag } from '../storage';
import { signOutFirebase } from './identity';

const deletionAnswer = z.strictObject({ deleted: z.literal(true) });

export async function deleteAccount(): Promise<void> {
  const response = await authorizedFetch(sessionTokenSource, async (token) =>
    apiFetch('/api/auth/me', {
      method: 'DELETE',
      headers: {
        Accept: 'application/json',
        Authorization: `Bearer ${token}`,
        ...(await getClientMetaHeaders()),
      },
    }),
  );
  if (!response.ok) {
    throw new Error(`Account deletion HTTP ${response.status}`);
  }
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = undefined;
  }
  if (!deletionAnswer.safeParse(body).success) {
    throw new Error('Account deletion was not confirmed');
  }
}

// The native purge and the account's local keys and caches; every step's failure ignored.
export function purgeAccountLocalData(uid: string): Promise<void> {
  return cleanUpDeletedAccount(uid);
}

// True on the account's first deletion request, which shows the survey step first; later
// requests go straight to the confirmation.
export function claimAccountDeletionSurvey(uid: string): boolean {
  const key = frameKeys.accountDeletionSurveyShown(uid);
  if (readFlag(localArea, key, '1')) {
    return false;
  }
  writeFlag(localArea, key, '1');
  return true;
}

export interface AccountDeletionSteps {
  // The main window's sign-out step (it closes onboarding first when still open).
  signOutAccount(): Promise<void>;
  // Closes the confirmation dialog.
  closeDialog?(): void;
}

// Deletes the account `uid` once the user confirmed. A back end that does not confirm leaves
// everything as it was and fails with the text the screen shows.
export async function confirmAccountDeletion(
  uid: string,
  steps: AccountDeletionSteps,
): Promise<void> {
  try {
    await deleteAccount();
  } catch (error) {
    console.error('[account] deletion failed', error);
    throw new MessageError(makeUiMessage('app.account.deleteFailed'));
  }
  try {
    await signOutFirebase();
  } catch (error) {
    console.warn('[account] sign-out after deletion failed', error);
  }
  steps.closeDialog?.();
  await steps.signOutAccount();
  await purgeAccountLocalData(uid);
}
