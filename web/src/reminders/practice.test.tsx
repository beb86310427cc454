// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import ReminderPracticeCard from '../settings/ReminderPracticeCard';
import { applyLocaleFromSettings } from '../frame/i18n';
import PracticePromptBubble from '../views/pet/reminder/PracticePromptBubble';
import { usePracticePrompt } from '../views/pet/reminder/usePracticePrompt';
import { PRACTICE_COMPLETED_EVENT, TUTORIAL_BEGUN_EVENT } from './practice';
import { accountState } from './testing';
import { useReminderPractice } from './useReminderPractice';

const ACCOUNT = 'uid-alice';
const TUTORIAL = '7d1c2b3a-4f5e-4a6b-8c7d-9e0f1a2b3c4d';
const RUN_ID = '11111111-2222-4333-8444-555555555555';

let bridge: FakeBridge;

afterEach(() => {
  cleanup();
  bridge.uninstall();
});

describe('the main window begins a practice reminder', () => {
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
    applyLocaleFromSettings({ locale: 'en' });
    bridge.handle('begin_reminder_tutorial', () => TUTORIAL);
    bridge.handle('mark_reminder_tutorial_opened', () => null);
  });

  async function started(handoff: { runId: string; opened: boolean } | null) {
    let refreshed = 0;
    const state = { ...accountState(), tutorialHandoff: handoff };
    const view = renderHook(() => useReminderPractice(ACCOUNT, state, () => (refreshed += 1)));
    await act(() => bridge.settle());
    await act(async () => {
      view.result.current?.start();
      await bridge.settle();
    });
    return { view, refreshed: () => refreshed };
  }

  it('opens a waiting hand-off first, then begins and tells the pet', async () => {
    const { view, refreshed } = await started({ runId: RUN_ID, opened: false });
    expect(bridge.calls.map((call) => call.name).filter((name) => !name.startsWith('plugin:'))).toEqual([
      'mark_reminder_tutorial_opened',
      'begin_reminder_tutorial',
    ]);
    expect(bridge.callsTo('mark_reminder_tutorial_opened')).toEqual([{ accountId: ACCOUNT, runId: RUN_ID }]);
    expect(bridge.emitted).toEqual([expect.objectContaining({ event: TUTORIAL_BEGUN_EVENT, target: 'pet' })]);
    expect(view.result.current?.status).toBe('running');
    expect(view.result.current?.handoffWaiting).toBe(true);
    expect(refreshed()).toBe(1);
  });

  it('without a hand-off only begins; a refusal is shown and nothing reaches the pet', async () => {
    bridge.fail('begin_reminder_tutorial', 'sign in before starting Reminder Tutorial');
    const { view, refreshed } = await started({ runId: RUN_ID, opened: true });
    expect(bridge.callsTo('mark_reminder_tutorial_opened')).toEqual([]);
    expect(bridge.emitted).toEqual([]);
    expect(view.result.current?.error).toBe('sign in before starting Reminder Tutorial');
    expect(view.result.current?.status).toBe('idle');
    expect(refreshed()).toBe(0);
  });

  it('hears the practice answered from the native side only', async () => {
    const { view } = await started(null);
    await act(async () => {
      bridge.deliver(PRACTICE_COMPLETED_EVENT, TUTORIAL, 'pet');
      await bridge.settle();
    });
    expect(view.result.current?.status).toBe('running');
    await act(async () => {
      bridge.deliver(PRACTICE_COMPLETED_EVENT, TUTORIAL, 'native');
      await bridge.settle();
    });
    expect(view.result.current?.status).toBe('done');
  });

  it('offers nothing without an account or its state', () => {
    expect(renderHook(() => useReminderPractice(null, accountState(), () => {})).result.current).toBeNull();
    expect(renderHook(() => useReminderPractice(ACCOUNT, null, () => {})).result.current).toBeNull();
  });
});

describe('the pet\'s practice prompt', () => {
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'pet' });
    applyLocaleFromSettings({ locale: 'en' });
    bridge.handle('open_reminder_entry', () => ({ kind: 'tutorial', tutorialId: TUTORIAL }));
    bridge.handle('submit_reminder_tutorial_prompt', () => null);
  });

  function Prompt() {
    return <PracticePromptBubble prompt={usePracticePrompt()} />;
  }

  async function deliver(event: string, source: string) {
    await act(async () => {
      bridge.deliver(event, null, source);
      await bridge.settle();
    });
  }

  it('opens when main began a practice, and Send schedules it', async () => {
    render(<Prompt />);
    await act(() => bridge.settle());
    await deliver(TUTORIAL_BEGUN_EVENT, 'ask');
    expect(bridge.callsTo('open_reminder_entry')).toEqual([]);
    await deliver(TUTORIAL_BEGUN_EVENT, 'main');
    expect(screen.getByRole('group', { name: 'Practice reminder: Remind me to take a stretch in 1 second.' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await act(() => bridge.settle());
    expect(bridge.callsTo('submit_reminder_tutorial_prompt')).toEqual([{ tutorialId: TUTORIAL }]);
    expect(screen.queryByRole('group')).toBeNull();
  });

  it('stays closed when the entry leads elsewhere, and closes when the practice is answered', async () => {
    bridge.handle('open_reminder_entry', () => ({ kind: 'tutorial-active', tutorialId: TUTORIAL }));
    render(<Prompt />);
    await act(() => bridge.settle());
    await deliver(TUTORIAL_BEGUN_EVENT, 'main');
    expect(screen.queryByRole('group')).toBeNull();

    bridge.handle('open_reminder_entry', () => ({ kind: 'tutorial', tutorialId: TUTORIAL }));
    await deliver(TUTORIAL_BEGUN_EVENT, 'main');
    expect(screen.getByRole('group')).toBeTruthy();
    await deliver(PRACTICE_COMPLETED_EVENT, 'native');
    expect(screen.queryByRole('group')).toBeNull();
  });

  it('keeps the prompt after a passing failure and drops it once the practice is over', async () => {
    render(<Prompt />);
    await act(() => bridge.settle());
    await deliver(TUTORIAL_BEGUN_EVENT, 'main');
    bridge.fail('submit_reminder_tutorial_prompt', 'poisoned lock: another task failed inside');
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await act(() => bridge.settle());
    expect(screen.getByRole('group')).toBeTruthy();
    bridge.fail('submit_reminder_tutorial_prompt', 'Reminder Tutorial is no longer active');
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await act(() => bridge.settle());
    expect(screen.queryByRole('group')).toBeNull();
  });
});

describe('the practice card of the settings', () => {
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'main' });
  });

  it.each([
    ['ja', { status: 'idle', error: null, handoffWaiting: true }, ['NEW'], '試す'],
    ['en', { status: 'running', error: null, handoffWaiting: false }, ['Your pet has the practice reminder ready.'], 'Try it'],
    ['ko', { status: 'done', error: null, handoffWaiting: false }, ['연습을 마쳤어요.'], '해보기'],
    ['en', { status: 'idle', error: 'sign in before starting Reminder Tutorial', handoffWaiting: false }, ['sign in before starting Reminder Tutorial'], 'Try it'],
  ] as const)('in %s shows %j', (locale, view, texts, button) => {
    applyLocaleFromSettings({ locale });
    const start = vi.fn();
    render(<ReminderPracticeCard practice={{ ...view, start }} />);
    for (const text of texts) {
      expect(document.body.textContent).toContain(text);
    }
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(start).toHaveBeenCalledTimes(1);
  });
});
