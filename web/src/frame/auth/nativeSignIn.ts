// The browser step of sign-in, run by the native commands: they open the system browser and
// answer the provider's credential, null when a newer sign-in superseded the wait, or a
// sign-in error record.
import { z } from 'zod';

import { apiBaseUrl } from '../api/baseUrl';
import { invoke, isSignInError } from '../bridge';
import { ProviderSignInError } from './errors';
import type { AuthProvider } from './session';
import { googleClientSettings } from './settings';

const googleCredential = z.strictObject({
  idToken: z.string().optional(),
  accessToken: z.string().nullable().optional(),
});
const appleCredential = z.strictObject({
  idToken: z.string(),
  rawNonce: z.string(),
  user: z.string().nullable(),
});
const facebookCredential = z.strictObject({ accessToken: z.string() });

export type NativeCredential =
  | { provider: 'google'; idToken: string | undefined; accessToken: string | null }
  | { provider: 'apple'; idToken: string; rawNonce: string; user: string | null }
  | { provider: 'facebook'; accessToken: string };

// Calls `onBrowserReturned` when the browser came back to the application, with or without
// a credential; null means superseded.
async function browserStep(
  command: string,
  args: Record<string, unknown>,
  onBrowserReturned?: () => void,
): Promise<unknown> {
  let result: unknown;
  try {
    result = await invoke<unknown>(command, args);
  } catch (error) {
    if (isSignInError(error)) {
      if (error.callbackReceived) {
        onBrowserReturned?.();
      }
      throw new ProviderSignInError(error.message, error.outcome);
    }
    throw error;
  }
  if (result !== null) {
    onBrowserReturned?.();
  }
  return result;
}

function checked<T>(schema: z.ZodType<T>, command: string, value: unknown): T {
  const parsed = schema.safeParse(value);
  if (!parsed.success) {
    throw new Error(`unexpected answer to ${command}`);
  }
  return parsed.data;
}

export async function runNativeSignIn(
  provider: AuthProvider,
  onBrowserReturned?: () => void,
): Promise<NativeCredential | null> {
  switch (provider) {
    case 'google': {
      const command = 'start_google_oauth';
      const config = googleClientSettings();
      const result = await browserStep(command, { config }, onBrowserReturned);
      if (result === null) {
        return null;
      }
      // An answer without a usable ID token is reported as such by the caller.
      const parsed = googleCredential.safeParse(result);
      return {
        provider,
        idToken: parsed.data?.idToken,
        accessToken: parsed.data?.accessToken ?? null,
      };
    }
    case 'facebook': {
      const command = 'start_facebook_oauth';
      const config = { serverBaseUrl: apiBaseUrl() };
      const result = await browserStep(command, { config }, onBrowserReturned);
      return result === null ? null : { provider, ...checked(facebookCredential, command, result) };
    }
    default: {
      const command = 'start_apple_oauth';
      const config = { serverBaseUrl: apiBaseUrl() };
      const result = await browserStep(command, { config }, onBrowserReturned);
      return result === null
        ? null
        : { provider: 'apple', ...checked(appleCredential, command, result) };
    }
  }
}

// Ends the other providers' browser waits once this provider's credential was accepted. Not
// awaited: a failure only leaves a wait to run out.
export function cancelOtherOAuthPolls(provider: AuthProvider): void {
  invoke('cancel_other_oauth_polls', { provider }).catch((error: unknown) => {
    console.warn('Failed to cancel other OAuth polls:', error);
  });
}

// Ends the browser wait of a sign-in the user gave up on; its pending call then answers null.
export function cancelBrowserSignIn(): Promise<void> {
  // No provider is called "none", so every running wait counts as another provider's and ends.
  return invoke('cancel_other_oauth_polls', { provider: 'none' }).then(
    () => undefined,
    (error: unknown) => {
      console.warn('[auth] failed to cancel the browser sign-in', error);
    },
  );
}
