// Asks for an account before a step that needs one: one button per identity provider.
import { useEffect, useRef } from 'react';

import { type AuthProvider, providerLabel, type SignInAttempt } from '../frame/auth';
import { useLocale } from '../frame/i18n';

export const SIGN_IN_PROVIDERS: readonly AuthProvider[] = ['google', 'apple', 'facebook'];

export interface SignInRequiredDialogProps {
  entry: string;
  description?: string;
  // Identity settings this build lacks; the providers are disabled when any is missing.
  missingConfigKeys: readonly string[];
  authError: string | null;
  onSignIn(attempt: SignInAttempt): void;
  onClose(): void;
}

export default function SignInRequiredDialog(props: SignInRequiredDialogProps) {
  const { LL } = useLocale();
  const texts = LL.app.account;
  const first = useRef<HTMLButtonElement>(null);
  const configured = props.missingConfigKeys.length === 0;

  // Keyboard users land inside the dialog, on the first thing they can act on.
  useEffect(() => {
    first.current?.focus();
  }, []);

  return (
    <div className="shell-modal" role="presentation">
      <div
        className="shell-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="sign-in-required-title"
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            props.onClose();
          }
        }}
      >
        <button
          ref={first}
          type="button"
          className="shell-dialog__close"
          aria-label={texts.close()}
          onClick={props.onClose}
        >
          ×
        </button>
        <h2 id="sign-in-required-title" className="shell-dialog__title">
          <span>{texts.signInTitleFirst()}</span>
          <span>{texts.signInTitleSecond()}</span>
        </h2>
        {props.description !== undefined && (
          <p className="shell-dialog__body">{props.description}</p>
        )}
        <div className="shell-dialog__providers">
          {SIGN_IN_PROVIDERS.map((provider) => (
            <button
              key={provider}
              type="button"
              className="shell-button shell-button--provider"
              disabled={!configured}
              onClick={() =>
                props.onSignIn({ entry: props.entry, provider, attempt_id: crypto.randomUUID() })
              }
            >
              {texts.continueWithProvider({ provider: providerLabel(provider) })}
            </button>
          ))}
        </div>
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
      </div>
    </div>
  );
}
