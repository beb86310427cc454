// Asks for an account before a step that needs one: one button per identity provider.
import { type AuthProvider, providerLabel, type SignInAttempt } from '../frame/auth';
import { useLocale } from '../frame/i18n';
import Modal, { CloseButton } from './Modal';

export const SIGN_IN_PROVIDERS: readonly AuthProvider[] = ['google', 'apple', 'facebook'];

export interface ProviderButtonsProps {
  entry: string;
  // Identity settings this build lacks; the providers are disabled when any is missing.
  missingConfigKeys: readonly string[];
  authError: string | null;
  onSignIn(attempt: SignInAttempt): void;
  compact?: boolean;
}

// The providers in their fixed order, the missing-settings warning and the session's error.
export function ProviderButtons(props: ProviderButtonsProps) {
  const { LL } = useLocale();
  const texts = LL.app.account;
  const configured = props.missingConfigKeys.length === 0;
  return (
    <>
      <div className={`sign-in-providers${props.compact ? ' sign-in-providers--compact' : ''}`}>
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
