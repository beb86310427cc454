// The sign-in the home asks for while nobody is signed in: for the path chosen on the path
// choice, else for a registration handed over to be added.
import { missingFirebaseConfigKeys, type SignInAttempt } from '../../frame/auth';
import type { OnboardingEntry } from '../../onboarding';
import SignInRequiredDialog from '../SignInRequiredDialog';

export interface PendingSignInPromptProps {
  // Over the home, with nobody signed in and no move-in showing.
  shown: boolean;
  pathPending: boolean;
  pathEntry: OnboardingEntry;
  creationPending: boolean;
  authError: string | null;
  onSignIn(attempt: SignInAttempt): Promise<unknown>;
  onForgetPath(): void;
  onDropCreation(): void;
}

export default function PendingSignInPrompt(props: PendingSignInPromptProps) {
  if (props.shown && props.pathPending) {
    return (
      <SignInRequiredDialog
        entry={props.pathEntry}
        missingConfigKeys={missingFirebaseConfigKeys()}
        authError={props.authError}
        onSignIn={props.onSignIn}
        onClose={props.onForgetPath}
      />
    );
  }
  if (props.shown && props.creationPending) {
    return (
      <SignInRequiredDialog
        entry="add_pet"
        missingConfigKeys={missingFirebaseConfigKeys()}
        authError={props.authError}
        onSignIn={props.onSignIn}
        onClose={props.onDropCreation}
      />
    );
  }
  return null;
}
