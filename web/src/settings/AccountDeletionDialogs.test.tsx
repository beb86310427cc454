// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import AccountDeletionDialogs from './AccountDeletionDialogs';

describe('account deletion dialogs', () => {
  afterEach(cleanup);

  it('offers the survey; skipping it goes on with the deletion, which itself waits for the confirmation', () => {
    const onTakeSurvey = vi.fn();
    const onSkipSurvey = vi.fn();
    const onClose = vi.fn();
    const onConfirm = vi.fn(async () => undefined);
    render(
      <AccountDeletionDialogs
        dialog="survey"
        signedIn
        onTakeSurvey={onTakeSurvey}
        onSkipSurvey={onSkipSurvey}
        onClose={onClose}
        onConfirm={onConfirm}
      />,
    );
    expect(screen.getByRole('dialog', { name: 'Before you go, could you share why?' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Take the Survey' }));
    fireEvent.click(screen.getByRole('button', { name: 'Skip' }));
    expect(onTakeSurvey).toHaveBeenCalledTimes(1);
    expect(onSkipSurvey).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('says the account is gone, also once nobody is signed in', () => {
    const onClose = vi.fn();
    render(
      <AccountDeletionDialogs
        dialog="deleted"
        signedIn={false}
        onTakeSurvey={vi.fn()}
        onSkipSurvey={vi.fn()}
        onClose={onClose}
        onConfirm={vi.fn(async () => undefined)}
      />,
    );
    expect(screen.getByRole('dialog', { name: 'Account deleted' })).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe(
      'Your account and its personal data have been deleted.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('holds both buttons while deleting and shows the failure in the dialog', async () => {
    let fail: (error: Error) => void = () => undefined;
    const onConfirm = vi.fn(
      () => new Promise<void>((_, reject) => (fail = reject)),
    );
    render(
      <AccountDeletionDialogs
        dialog="confirm"
        signedIn
        onTakeSurvey={vi.fn()}
        onSkipSurvey={vi.fn()}
        onClose={vi.fn()}
        onConfirm={onConfirm}
      />,
    );
    const remove = screen.getByRole('button', { name: 'Delete Account' }) as HTMLButtonElement;
    const cancel = screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement;
    fireEvent.click(remove);
    expect([remove.disabled, cancel.disabled]).toEqual([true, true]);
    await act(async () => fail(new Error("We couldn't delete your account. Please try again.")));
    expect(screen.getByRole('alert').textContent).toBe(
      "We couldn't delete your account. Please try again.",
    );
    expect([remove.disabled, cancel.disabled]).toEqual([false, false]);
  });

  it('shows no confirmation once nobody is signed in', () => {
    render(
      <AccountDeletionDialogs
        dialog="confirm"
        signedIn={false}
        onTakeSurvey={vi.fn()}
        onSkipSurvey={vi.fn()}
        onClose={vi.fn()}
        onConfirm={vi.fn(async () => undefined)}
      />,
    );
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
