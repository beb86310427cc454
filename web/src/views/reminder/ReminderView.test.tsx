// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { windowLocale } from '../../frame/i18n';
import { presentation, tutorialPresentation } from './cardFixture';
import ReminderView from './ReminderView';


let bridge: FakeBridge;

async function show(first: unknown): Promise<void> {
  bridge.handle('get_reminder_delivery_presentation', () => first);
  bridge.handle('refresh_reminder_delivery_presentation', () => first);
  render(<ReminderView />);
  await act(() => bridge.settle());
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  bridge = createFakeBridge({ label: 'reminder' });
  bridge.handle('get_assistant_tutorial', () => null);
});

afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.restoreAllMocks();
});

describe('the reminder card on screen', () => {
  it('lists several reminders with dots and offers Okay and the snooze', async () => {
    await show(presentation());
    const list = screen.getByRole('list', { name: 'Reminder items' });
    expect(list.textContent).toBe('· Stretch· Drink water');
    expect(screen.getByRole('button', { name: 'Okay' })).toBeTruthy();
    bridge.handle('commit_reminder_delivery_action', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Remind in 5 mins' }));
    await act(() => bridge.settle());
    expect(bridge.callsTo('commit_reminder_delivery_action')[0].operations[0].kind).toBe('snooze');
  });

  it('shows the practice card with its own text and only Okay', async () => {
    await show(tutorialPresentation());
    expect(screen.getByRole('list', { name: 'Reminder items' }).textContent).toBe(
      'Take a quick stretch!',
    );
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Okay']);
  });

  it('draws nothing without a card', async () => {
    await show(null);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it.each([
    ['ja', 'OK', '5分後に通知'],
    ['ko', '확인', '5분 후 알림'],
  ])('speaks %s', async (locale, okay, snooze) => {
    onTestFinished(() => windowLocale.applyLocaleFromSettings({ locale: 'en' }));
    act(() => windowLocale.applyLocaleFromSettings({ locale }));
    await show(presentation());
    expect(screen.getByRole('button', { name: okay })).toBeTruthy();
    expect(screen.getByRole('button', { name: snooze })).toBeTruthy();
  });
});
