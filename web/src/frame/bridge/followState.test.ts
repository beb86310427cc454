import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from './fakeBridge';
import { followState } from './followState';
import { invoke } from './invoke';
import { ListenerScope } from './listenerScope';

describe('followState', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'ask' });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  const change = { petReady: true, askVisible: true };
  const stale = { petReady: false, askVisible: false };

  it.each<[string, boolean, (scope: ListenerScope) => void, unknown[]]>([
    ['nothing happens during the read', true, () => undefined, [stale]],
    [
      'a change arrives during the read',
      false,
      () => bridge.deliver('ask://native-state-changed', change),
      [change],
    ],
    ['the view ends during the read', false, (scope) => scope.end(), []],
  ])('when %s, the read is applied: %s', async (_, applied, during, shownAfter) => {
    const read = bridge.hold('get_ask_native_state');
    const shown: unknown[] = [];
    const scope = new ListenerScope('ask');
    const following = followState(scope, {
      event: 'ask://native-state-changed',
      onChange: (record) => shown.push(record.payload),
      read: () => invoke('get_ask_native_state'),
      onState: (state) => shown.push(state),
    });
    await bridge.settle();
    expect(read.waiting).toBe(1);

    during(scope);
    read.answer(stale);

    await expect(following).resolves.toBe(applied);
    expect(shown).toEqual(shownAfter);
  });

  it('still reads when the subscription is refused', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    bridge.fail('plugin:event|listen', 'Command plugin:event|listen not allowed by ACL');
    bridge.handle('get_wellness_system_state', () => 'locked');
    const onState = vi.fn();

    await followState(new ListenerScope('wellness'), {
      event: 'wellness://system-state-changed',
      onChange: vi.fn(),
      read: () => invoke('get_wellness_system_state'),
      onState,
    });

    expect(onState).toHaveBeenCalledWith('locked');
  });
});
