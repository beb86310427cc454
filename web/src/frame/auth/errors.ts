import type { SignInError } from '../bridge';

export type FirebaseAuthFlowCode =
  | 'missing-config'
  | 'google-credential-missing'
  | 'desktop-required';

// Sign-in could not start or finish here: settings missing, no credential from Google, or
// the page runs outside the application.
export class FirebaseAuthFlowError extends Error {
  readonly code: FirebaseAuthFlowCode;
  // For "missing-config": the missing setting names joined by ", ".
  readonly details: { readonly keys?: string };

  constructor(code: FirebaseAuthFlowCode, details: { keys?: string } = {}) {
    super(code);
    this.name = 'FirebaseAuthFlowError';
    this.code = code;
    this.details = details;
  }
}

export type SignInOutcome = SignInError['outcome'];

// The browser step failed natively: cancelled by the user, timed out, or failed.
export class ProviderSignInError extends Error {
  readonly outcome: SignInOutcome;

  constructor(message: string, outcome: SignInOutcome) {
    super(message);
    this.name = 'ProviderSignInError';
    this.outcome = outcome;
  }
}
