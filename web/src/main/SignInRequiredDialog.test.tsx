// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState, useSyncExternalStore } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AuthSessionController, type AuthSessionServices } from '../frame/auth';
import { runNativeSignIn } from '../frame/auth/nativeSignIn';
import { recordingAnalytics } from '../frame/auth/testing/identityPage';
import { createFakeBridge, type FakeBridge, type HeldCommand } from '../frame/bridge';
import SignInRequiredDialog from './SignInRequiredDialog';

const WAITING_LINE = /Finish signing in with (Google|Apple|Facebook) there\.$/;

// The main window's session over the real browser step; the identity service accepts every
// credential.
function sessionOverTheBrowserStep() {
  const recorder = recordingAnalytics();
  const services: AuthSessionServices = {
    subscribe: () => () => {},
    signIn: async (provider, options) => {
      const credential = await runNativeSignIn(provider, options.onBrowserReturned);
      return credential === null
        ? null
        : {
            session: { uid: 'u1', displayName: null, email: null, photoUrl: null },
            account: 'existing',
          };
    },
    signOut: vi.fn(async () => {}),
    signOutIfUid: vi.fn(async () => {}),
    getIdToken: vi.fn(async () => null),
    getIdTokenForUid: vi.fn(async () => null),
    bridgeClient: () => null,
    analytics: () => recorder.analytics,
    reload: vi.fn(),
  };
  return { controller: new AuthSessionController({ authority: true }, services), ...recorder };
}

function Prompt({ controller }: { controller: AuthSessionController }) {
  const [open, setOpen] = useState(true);
  const { authError } = useSyncExternalStore(controller.subscribe, controller.getState);
  return open ? (
    <SignInRequiredDialog
      entry="onboarding"
      missingConfigKeys={[]}
      authError={authError}
      onSignIn={controller.signInWithProvider}
      onClose={() => setOpen(false)}
    />
  ) : null;
}

describe('the sign-in prompt while the browser has the sign-in', () => {
  let bridge: FakeBridge;
  let waits: Record<'google' | 'apple' | 'facebook', HeldCommand>;

  beforeEach(() => {
    bridge = createFakeBridge();
    waits = {
      google: bridge.hold('start_google_oauth'),
      apple: bridge.hold('start_apple_oauth'),
      facebook: bridge.hold('start_facebook_oauth'),
    };
    // As the native registry does: the waits of every other provider answer null.
    bridge.handle('cancel_other_oauth_polls', ({ provider }) => {
      for (const [name, wait] of Object.entries(waits)) {
        while (name !== String(provider).trim() && wait.waiting > 0) {
          wait.answer(null);
        }
      }
      return null;
    });
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  async function startWith(name: string) {
    const { controller, tracked } = sessionOverTheBrowserStep();
    render(<Prompt controller={controller} />);
    const dialog = screen.getByRole('dialog', { name: /Sign in to/ });
    fireEvent.click(within(dialog).getByRole('button', { name: `Continue with ${name}` }));
    await act(() => bridge.settle());
    return { dialog, tracked };
  }

  const providerButtons = (dialog: HTMLElement) =>
    within(dialog).getAllByRole('button', { name: /^Continue with/ }) as HTMLButtonElement[];

  it('waits with the providers off, and Cancel ends the wait without an error', async () => {
    const { dialog, tracked } = await startWith('Apple');

    expect(waits.apple.waiting).toBe(1);
    expect(providerButtons(dialog).map((button) => button.disabled)).toEqual([true, true, true]);
    expect(within(dialog).getByRole('status').textContent).toBe(
      'Your browser is open. Finish signing in with Apple there.',
    );
    expect(dialog.querySelector('.shell-spinner')).not.toBeNull();
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' });
    expect(document.activeElement).toBe(cancel);

    fireEvent.click(cancel);
    await act(() => bridge.settle());

    expect(bridge.callsTo('cancel_other_oauth_polls')).toHaveLength(1);
    expect(waits.apple.waiting).toBe(0);
    expect(providerButtons(dialog).map((button) => button.disabled)).toEqual([
      false,
      false,
      false,
    ]);
    expect(within(dialog).getByRole('status').textContent).toBe('');
    expect(within(dialog).queryByRole('button', { name: 'Cancel' })).toBeNull();
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(document.activeElement).toBe(
      within(dialog).getByRole('button', { name: 'Continue with Apple' }),
    );
    expect(tracked.at(-1)?.properties).toMatchObject({ provider: 'apple', outcome: 'superseded' });
  });

  it('ends the wait when the dialog is closed with Escape', async () => {
    const { dialog } = await startWith('Google');
    expect(waits.google.waiting).toBe(1);

    fireEvent.keyDown(dialog, { key: 'Escape' });
    await act(() => bridge.settle());

    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.callsTo('cancel_other_oauth_polls')).toHaveLength(1);
    expect(waits.google.waiting).toBe(0);
  });

  it('shows a failed sign-in as an error once the wait is over', async () => {
    const { dialog } = await startWith('Facebook');
    expect(within(dialog).getByRole('status').textContent).toMatch(WAITING_LINE);

    waits.facebook.fail({
      message: 'Facebook sign-in timed out. Please try again.',
      callbackReceived: false,
      outcome: 'timed_out',
    });
    await act(() => bridge.settle());

    expect(within(dialog).getByRole('alert').textContent).toBe(
      'Facebook sign-in timed out. Please try again.',
    );
    expect(providerButtons(dialog).every((button) => !button.disabled)).toBe(true);
    expect(bridge.callsTo('cancel_other_oauth_polls')).toEqual([]);
  });
});
