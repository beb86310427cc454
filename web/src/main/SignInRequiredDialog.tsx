// Asks for an account before a step that needs one: one button per identity provider, and while
// the system browser has the sign-in, a line that sends the user there and a way to give up.
import { useEffect, useRef } from 'react';

import { type AuthProvider, providerLabel, type SignInAttempt } from '../frame/auth';
import { useLocale } from '../frame/i18n';
import Modal, { CloseButton } from './Modal';
import { useBrowserSignIn } from './useBrowserSignIn';

export const SIGN_IN_PROVIDERS: readonly AuthProvider[] = ['google', 'apple', 'facebook'];

export interface ProviderButtonsProps {
  entry: string;
  // Identity settings this build lacks; the providers are disabled when any is missing.
  missingConfigKeys: readonly string[];
  authError: string | null;
  // Settles once the attempt is over (signed in, failed, or its browser wait ended).
  onSignIn(attempt: SignInAttempt): Promise<unknown>;
  compact?: boolean;
}

// The providers in their fixed order, the missing-settings warning and the session's error.
export function ProviderButtons(props: ProviderButtonsProps) {
  const { LL } = useLocale();
  const texts = LL.app.account;
  const configured = props.missingConfigKeys.length === 0;
  const signIn = useBrowserSignIn(props.onSignIn);
  const waiting = signIn.waiting;
  const buttons = useRef(new Map<AuthProvider, HTMLButtonElement>());
  const cancelButton = useRef<HTMLButtonElement>(null);
  const lastProvider = useRef<AuthProvider | null>(null);

  // The pressed button is disabled while waiting, so the focus moves to Cancel, and back once
  // the wait is over.
  useEffect(() => {
    if (waiting !== null) {
      lastProvider.current = waiting;
      cancelButton.current?.focus();
    } else if (lastProvider.current !== null) {
      const focused = document.activeElement;
      if (focused === null || focused === document.body) {
        buttons.current.get(lastProvider.current)?.focus();
      }
    }
  }, [waiting]);

  return (
    <>
      <div className={`sign-in-providers${props.compact ? ' sign-in-providers--compact' : ''}`}>
        {SIGN_IN_PROVIDERS.map((provider) => (
          <button
            key={provider}
            ref={(button) => {
              if (button === null) {
                buttons.current.delete(provider);
              } else {
                buttons.current.set(provider, button);
              }
            }}
            type="button"
            className="shell-button shell-button--provider"
            disabled={!configured || waiting !== null}
            onClick={() =>
              signIn.start({ entry: props.entry, provider, attempt_id: crypto.randomUUID() })
            }
          >
            {texts.continueWithProvider({ provider: providerLabel(provider) })}
          </button>
        ))}
      </div>
      <p className="sign-in-waiting" role="status">
        {waiting !== null && (
          <>
            <span className="shell-spinner" aria-hidden="true" />
            <span>{texts.finishInBrowser({ provider: providerLabel(waiting) })}</span>
          </>
        )}
      </p>
      {waiting !== null && (
        <button
          ref={cancelButton}
          type="button"
          className="shell-button sign-in-waiting__cancel"
          onClick={signIn.cancel}
        >
          {texts.cancelSignIn()}
        </button>
      )}
      {!configured && (
        <p className="shell-dialog__warning" role="alert">
          {texts.configMissing({ keys: props.missingConfigKeys.join(', ') })}
        </p>
      )}
      {props.authError !== null && props.authError !== '' && (
        <p className="shell-dialog__error" role="alert">
          {props.authError}
        </p>
      )}
    </>
  );
}

export interface SignInRequiredDialogProps extends ProviderButtonsProps {
  description?: string;
  onClose(): void;
}

export default function SignInRequiredDialog(props: SignInRequiredDialogProps) {
  const { LL } = useLocale();
  const texts = LL.app.account;
  return (
    <Modal labelledBy="sign-in-required-title" onEscape={props.onClose}>
      <CloseButton label={texts.close()} onClick={props.onClose} />
      <h2 id="sign-in-required-title" className="shell-dialog__title">
        <span>{texts.signInTitleFirst()}</span>
        <span>{texts.signInTitleSecond()}</span>
      </h2>
      {props.description !== undefined && (
        <p className="shell-dialog__body">{props.description}</p>
      )}
      <ProviderButtons {...props} />
    </Modal>
  );
}
