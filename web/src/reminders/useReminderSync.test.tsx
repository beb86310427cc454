// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, type Mock, vi } from 'vitest';

import { ApiRequestError } from '../frame/api';
import { createFakeBridge, type FakeBridge } from '../frame/bridge/fakeBridge';
import { applyLocaleFromSettings } from '../frame/i18n';
import { frameKeys } from '../frame/storage';
import { memoryArea } from '../surveys/testing/memoryArea';
import type { Track } from './actionAnalytics';
import type { ReminderAccountState, ReminderOperation } from './schemas';
import type { ReminderServerClient } from './serverClient';
import { accountState, appliedResult, createOperation, EMPTY_SNAPSHOT } from './testing';
import { type ReminderSyncServices, useReminderSync } from './useReminderSync';

const ACCOUNT = 'uid-alice';
const RUN_ID = '11111111-2222-4333-8444-555555555555';

describe('useReminderSync', () => {
  let bridge: FakeBridge;
  let queue: ReminderOperation[];
  let handoff: ReminderAccountState['tutorialHandoff'];
  let conflict: string | null;
  let server: { list: ReturnType<typeof vi.fn>; send: ReturnType<typeof vi.fn> };
  let track: Mock<Track>;
  let area: ReturnType<typeof memoryArea>;

  const state = () => ({ ...accountState(queue), tutorialHandoff: handoff });

  beforeEach(() => {
    bridge = createFakeBridge();
    queue = [];
    handoff = null;
    conflict = null;
    bridge.handle('activate_reminder_account', ({ accountId }) => (accountId === null ? null : state()));
    bridge.handle('get_reminder_account_state', () => state());
    bridge.handle('commit_reminder_operation', ({ operation }) => {
      queue.push(operation as ReminderOperation);
      return state();
    });
    bridge.handle('apply_reminder_sync_response', ({ result }) => {
      queue = queue.filter((operation) => operation.operationId !== result?.operationId);
      const outcome = conflict;
      conflict = null;
      return { account: state(), conflictOutcome: outcome };
    });
    bridge.handle('plugin:dialog|message', () => 'Ok');
    server = {
      list: vi.fn(async () => EMPTY_SNAPSHOT),
      send: vi.fn(async (_tokens, operation: ReminderOperation) => ({
        result: appliedResult(operation),
        snapshot: EMPTY_SNAPSHOT,
      })),
    };
    track = vi.fn<Track>();
    area = memoryArea();
    applyLocaleFromSettings({ locale: 'en' });
  });

  afterEach(() => {
    bridge.uninstall();
    applyLocaleFromSettings({ locale: 'en' });
    vi.restoreAllMocks();
  });

  function services(): ReminderSyncServices {
    return {
      track,
      server: server as unknown as ReminderServerClient,
      tokensFor: () => ({ getIdToken: async () => 'token' }),
      area,
    };
  }

  async function mount(accountId: string | null = ACCOUNT) {
    const given = services();
    const view = renderHook(({ id }) => useReminderSync(id, true, given), {
      initialProps: { id: accountId },
    });
    await act(() => bridge.settle());
    return view;
  }

  it('activates the account, publishes its state and syncs on requests from the card, Ask and its own pages only', async () => {
    const view = await mount();
    expect(bridge.callsTo('activate_reminder_account')).toEqual([{ accountId: ACCOUNT, accountEpoch: 1 }]);
    expect(view.result.current.state).toEqual(state());
    expect(server.list).toHaveBeenCalledTimes(1);
    for (const [source, syncs] of [
      ['reminder', 2],
      ['ask', 3],
      ['pet', 3],
      ['screensaver', 3],
      ['main', 4],
    ] as const) {
      bridge.deliver('reminder://sync-requested', null, source);
      await act(() => bridge.settle());
      expect(server.list, source).toHaveBeenCalledTimes(syncs);
    }
    // Another account's view shows nothing of this one.
    view.rerender({ id: 'uid-bob' });
    expect(view.result.current.state).toBeNull();
    await act(() => bridge.settle());
    view.unmount();
    bridge.deliver('reminder://sync-requested', null, 'reminder');
    await bridge.settle();
    expect(server.list).toHaveBeenCalledTimes(5);
  });

  it('turns valid action reports of the card into analytics and ignores the rest', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mount();
    const valid = { action: 'snooze', memberCount: 2, tutorial: false };
    const cases: [unknown, string][] = [
      [valid, 'reminder'],
      [{ ...valid, memberCount: 0 }, 'reminder'],
      [{ ...valid, extra: true }, 'reminder'],
      [{ ...valid, action: 'later' }, 'reminder'],
      [valid, 'pet'],
    ];
    for (const [payload, source] of cases) {
      bridge.deliver('reminder://action-recorded', payload, source);
    }
    await bridge.settle();
    expect(track.mock.calls).toEqual([
      ['reminder_delivery_action', { action: 'snooze', member_count: 2, tutorial: false }],
    ]);
    expect(warn.mock.calls.filter(([text]) => text === '[reminders] ignored invalid action analytics payload')).toHaveLength(4);
  });

  it.each([
    ['en', 'recreated', 'Reminder updated', 'This reminder was deleted on another device, so your future edit was recreated as a new reminder.'],
    ['en', 'deletion_won', 'Reminder updated', 'This reminder was deleted on another device, so the deletion was kept.'],
    ['ja', 'recreated', 'リマインダーを更新しました', 'このリマインダーは別の端末で削除されたため、編集内容を新しいリマインダーとして保存しました。'],
    ['ko', 'deletion_won', '리마인더 업데이트됨', '이 리마인더는 다른 기기에서 삭제됐어요. 삭제 상태는 그대로 유지됐어요.'],
  ])('shows the %s conflict dialog for "%s"', async (locale, outcome, title, message) => {
    applyLocaleFromSettings({ locale });
    conflict = outcome;
    await mount();
    expect(bridge.callsTo('plugin:dialog|message')).toEqual([{ title, message, kind: 'info' }]);
  });

  it('tells the user once why reminders are paused while the activation is retried', async () => {
    vi.useFakeTimers();
    let failures = 2;
    bridge.handle('activate_reminder_account', () => {
      if (failures > 0) {
        failures -= 1;
        throw 'No space left on device';
      }
      return state();
    });
    const view = await mount();
    expect(view.result.current.state).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    await act(() => bridge.settle());
    expect(bridge.callsTo('activate_reminder_account')).toHaveLength(3);
    expect(view.result.current.state).toEqual(state());
    expect(bridge.callsTo('plugin:dialog|message')).toEqual([
      {
        title: 'Reminders paused',
        message: "Reminders couldn't be turned on for this account: No space left on device. The app keeps trying.",
        kind: 'info',
      },
    ]);
    vi.useRealTimers();
  });

  it('shows a change the server turned down for good, in the interface language', async () => {
    applyLocaleFromSettings({ locale: 'ja' });
    const view = await mount();
    server.send.mockRejectedValueOnce(new ApiRequestError(422, 'content flagged'));
    await act(() => view.result.current.commit(createOperation()));
    await act(() => bridge.settle());
    expect(bridge.callsTo('plugin:dialog|message')).toEqual([
      {
        title: 'リマインダーを保存できませんでした',
        message: 'サーバーがリマインダーの変更を受け付けませんでした: content flagged。リマインダーはサーバーの内容に戻りました。',
        kind: 'info',
      },
    ]);
    expect(queue).toEqual([]);
  });

  it('sets the survey flags: "tutorial" from a hand-off, "reminder" on a later own create', async () => {
    const view = await mount();
    const flag = (name: 'tutorial' | 'reminder') =>
      area.snapshot()[frameKeys.aiSuperpowerSurvey(ACCOUNT, name)] ?? null;
    await act(() => view.result.current.commit(createOperation()));
    expect([flag('tutorial'), flag('reminder')]).toEqual([null, null]);

    handoff = { runId: RUN_ID, opened: false };
    await act(() => view.result.current.refresh());
    expect(flag('tutorial')).toBe('true');
    await act(() =>
      view.result.current.commit(
        createOperation({ source: { kind: 'ask', sourceRef: 'tutorial', originPetId: null } }),
      ),
    );
    expect(flag('reminder')).toBeNull();
    await act(() => view.result.current.commit(createOperation()));
    expect(flag('reminder')).toBe('true');
  });

  it('activates nothing while disabled, and the account once enabled', async () => {
    const given = services();
    const view = renderHook(({ enabled }) => useReminderSync(ACCOUNT, enabled, given), {
      initialProps: { enabled: false },
    });
    await act(() => bridge.settle());
    bridge.deliver('reminder://sync-requested', null, 'reminder');
    await act(() => bridge.settle());
    expect(bridge.callsTo('activate_reminder_account')).toEqual([]);
    expect(view.result.current.state).toBeNull();
    view.rerender({ enabled: true });
    await act(() => bridge.settle());
    expect(bridge.callsTo('activate_reminder_account')).toEqual([
      { accountId: ACCOUNT, accountEpoch: expect.any(Number) },
    ]);
    expect(view.result.current.state).toEqual(state());
  });

  it('activates no account while given none, so a commit asks to sign in', async () => {
    const view = await mount(null);
    expect(bridge.callsTo('activate_reminder_account')).toEqual([{ accountId: null, accountEpoch: 1 }]);
    await expect(view.result.current.commit(createOperation())).rejects.toThrow(
      'Sign in before editing reminders.',
    );
    expect(server.list).not.toHaveBeenCalled();
  });
});
