// Deleting the signed-in account from the main window: the dialogs it goes through, asked for
// from the settings sheet.
import { type ReactNode, useState } from 'react';

import {
  claimAccountDeletionSurvey,
  confirmAccountDeletion,
} from '../../frame/auth/accountDeletion';
import { openExternalLink } from '../../frame/bridge/openExternalLink';
import AccountDeletionDialogs, { type DeletionDialog } from '../../settings/AccountDeletionDialogs';
import { settingsLinks } from '../../settings/links';

export interface AccountDeletion {
  // The survey first, once per account; else the confirmation.
  start(): void;
  dialogs: ReactNode;
}

export function useAccountDeletion(
  uid: string | null,
  signOutAccount: () => Promise<void>,
): AccountDeletion {
  const [dialog, setDialog] = useState<DeletionDialog>(null);
  const start = () => {
    if (uid !== null) {
      setDialog(claimAccountDeletionSurvey(uid) ? 'survey' : 'confirm');
    }
  };
  const dialogs = (
    <AccountDeletionDialogs
      dialog={dialog}
      signedIn={uid !== null}
      onClose={() => setDialog(null)}
      onTakeSurvey={() => {
        setDialog(null);
        void openExternalLink(settingsLinks().deletionSurvey);
      }}
      onSkipSurvey={() => setDialog('confirm')}
      onConfirm={async () => {
        if (uid !== null) {
          await confirmAccountDeletion(uid, {
            signOutAccount,
            closeDialog: () => setDialog(null),
          });
          setDialog('deleted');
        }
      }}
    />
  );
  return { start, dialogs };
}
