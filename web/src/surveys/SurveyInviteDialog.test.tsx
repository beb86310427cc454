// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { SurveyKind } from './surveyKinds';
import SurveyInvitationDialog from './SurveyInvitationDialog';
import SurveyInviteDialog from './SurveyInviteDialog';

afterEach(cleanup);

function renderDialog(extra: { busy?: boolean; error?: string | null } = {}) {
  const onPrimary = vi.fn();
  const onSecondary = vi.fn();
  render(
    <SurveyInviteDialog
      title="Title"
      body="Body"
      primaryLabel="Share"
      secondaryLabel="Later"
      onPrimary={onPrimary}
      onSecondary={onSecondary}
      {...extra}
    />,
  );
  return { onPrimary, onSecondary };
}

describe('SurveyInviteDialog', () => {
  it('is a modal card named by its title, with the focus on the primary button', () => {
    renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Title' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByRole('dialog', { description: 'Body' })).toBe(dialog);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Share' }));
  });

  it('answers with its two buttons only; Escape closes nothing', () => {
    const { onPrimary, onSecondary } = renderDialog();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onPrimary).not.toHaveBeenCalled();
    expect(onSecondary).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(onSecondary).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    expect(onPrimary).toHaveBeenCalledTimes(1);
  });

  it('keeps Tab and Shift+Tab on its own buttons', () => {
    renderDialog();
    const share = screen.getByRole('button', { name: 'Share' });
    const later = screen.getByRole('button', { name: 'Later' });
    later.focus();
    fireEvent.keyDown(later, { key: 'Tab' });
    expect(document.activeElement).toBe(share);
    fireEvent.keyDown(share, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(later);
  });

  it('disables both answers while busy and shows an error', () => {
    const { onPrimary } = renderDialog({ busy: true, error: 'Could not open the form.' });
    const share = screen.getByRole('button', { name: 'Share' }) as HTMLButtonElement;
    expect(share.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Later' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.click(share);
    expect(onPrimary).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('Could not open the form.');
  });
});

describe('SurveyInvitationDialog', () => {
  it.each<[SurveyKind, string, string]>([
    [
      'general',
      'How has it felt so far?',
      'Take a quick 2-minute survey and help us make the experience even better.',
    ],
    [
      'ai_superpower',
      'Quick question about your pet’s Roridavozav',
      'Got 2 minutes? Tell us what you think about your pet’s Roridavozav, it’ll help us make them even better.',
    ],
    [
      'wellness',
      'Quick question about the break with your pet',
      'Got 2 minutes? Tell us about the stretch, water, or breathing breaks with your pet, it’ll help us make it better.',
    ],
    [
      'treats_skills',
      'Quick question about training your pet',
      'Now that you’ve tried training your pet with Treats, we’d love to hear what you think. It’ll only take a minute.',
    ],
  ])('words the %s invitation', (kind, title, body) => {
    render(<SurveyInvitationDialog kind={kind} onShare={() => {}} onLater={() => {}} />);
    expect(screen.getByRole('heading').textContent).toBe(title);
    expect(screen.getByText(body)).toBeTruthy();
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Share Feedback',
      'Maybe Later',
    ]);
  });
});
