// The account card of the general settings: who is signed in, with sign-out (after a
// confirmation) and deletion, or the providers to sign in with.
import { useState } from 'react';

import { type AuthSession, missingFirebaseConfigKeys, type SignInAttempt } from '../frame/auth';
import { useLocale } from '../frame/i18n';
import Modal from '../main/Modal';
import { ProviderButtons } from '../main/SignInRequiredDialog';

export interface AccountCardProps {
  session: AuthSession | null;
  authError: string | null;
  onSignIn(attempt: SignInAttempt): Promise<unknown>;
  onSignOut(): void;
  onDelete(): void;
}

export function avatarLetter(session: Pick<AuthSession, 'displayName' | 'email'>): string {
  for (const text of [session.displayName, session.email]) {
    const first = Array.from(text?.trim() ?? '')[0];
    if (first !== undefined) {
      return first.toUpperCase();
    }
  }
  return 'U';
}

export default function AccountCard({
  session,
  authError,
  onSignIn,
  onSignOut,
  onDelete,
}: AccountCardProps) {
  const { LL } = useLocale();
  const texts = LL.app.accountCard;
  const [askingLogout, setAskingLogout] = useState(false);
  return (
    <section className="settings-card settings-account" aria-labelledby="settings-account-title">
      <h3 id="settings-account-title" className="settings-card__title">
        {texts.title()}
      </h3>
      <p className="settings-card__body">
        {session === null ? texts.description() : texts.descriptionSignedIn()}
      </p>
      {session === null ? (
        <ProviderButtons
          entry="settings"
          compact
          missingConfigKeys={missingFirebaseConfigKeys()}
          authError={authError}
          onSignIn={onSignIn}
        />
      ) : (
        <>
          <div className="settings-account__who">
            {session.photoUrl !== null && session.photoUrl !== '' ? (
              <img className="settings-account__avatar" src={session.photoUrl} alt="" />
            ) : (
              <span className="settings-account__avatar" aria-hidden="true">
                {avatarLetter(session)}
              </span>
            )}
            <div className="settings-account__names">
              <span className="settings-account__name">
                {session.displayName ?? texts.signedInFallback()}
              </span>
              <span className="settings-account__email">{session.email ?? session.uid}</span>
            </div>
            <div className="settings-account__actions">
              <button type="button" className="shell-button shell-button--quiet" onClick={onDelete}>
                {texts.delete()}
              </button>
              <button type="button" className="shell-button" onClick={() => setAskingLogout(true)}>
                {texts.logout()}
              </button>
            </div>
          </div>
          {authError !== null && authError !== '' && (
            <p className="shell-dialog__error" role="alert">
              {authError}
            </p>
          )}
          {askingLogout && (
            <Modal
              labelledBy="logout-confirm-title"
              describedBy="logout-confirm-body"
              onEscape={() => setAskingLogout(false)}
            >
              <h2 id="logout-confirm-title" className="shell-dialog__title">
                {texts.logoutTitle()}
              </h2>
              <p id="logout-confirm-body" className="shell-dialog__body">
                {texts.logoutBody()}
              </p>
              <div className="shell-dialog__actions">
                <button
                  type="button"
                  className="shell-button shell-button--primary"
                  onClick={() => {
                    setAskingLogout(false);
                    onSignOut();
                  }}
                >
                  {texts.logoutConfirm()}
                </button>
                <button type="button" className="shell-button" onClick={() => setAskingLogout(false)}>
                  {texts.logoutCancel()}
                </button>
              </div>
            </Modal>
          )}
        </>
      )}
    </section>
  );
}
