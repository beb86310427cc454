import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { ATTEMPT_LIFETIME_MS, CONNECTOR_ATTEMPT_EVENT, installConnectorAttemptListener } from './connectorAttempts';

const ID = '3f2a7c1e-8b4d-4e6f-9a0b-1c2d3e4f5a6b';
let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createFakeBridge({ label: 'main' });
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

async function setup(connected: () => boolean) {
  const recorded: [string, unknown][] = [];
  let account: string | null = 'uid-1';
  await installConnectorAttemptListener({
    currentAccount: () => account,
    readConnected: async () => connected(),
    record: (name, properties) => recorded.push([name, properties]),
  });
  const send = (action: string, extra = {}) =>
    bridge.deliver(CONNECTOR_ATTEMPT_EVENT, { accountId: 'uid-1', id: ID, entry: 'chat', action, ...extra }, 'ask');
  return { recorded, send, signOut: () => (account = null) };
}

describe('connector attempts', () => {
  it('end with success once the connector reports connected', async () => {
    let connected = false;
    const { recorded, send } = await setup(() => connected);
    send('begin');
    send('authorized');
    await vi.advanceTimersByTimeAsync(4_000);
    connected = true;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(recorded.map(([name]) => name)).toEqual([
      'connector_connect_click',
      'connector_auth_started',
      'connector_connect_result',
    ]);
    expect(recorded[2][1]).toEqual({ connector: 'gmail', entry: 'chat', result: 'success' });
  });

  it('end after 120 s without a result when the connector never connects', async () => {
    const { recorded, send } = await setup(() => false);
    send('begin');
    send('authorized');
    await vi.advanceTimersByTimeAsync(ATTEMPT_LIFETIME_MS + 10_000);
    expect(recorded.map(([name]) => name)).toEqual(['connector_connect_click', 'connector_auth_started']);
  });

  it('ignore messages of another account or attempt, and end as failed on "failed"', async () => {
    const { recorded, send } = await setup(() => false);
    send('begin');
    send('authorized', { accountId: 'uid-2' });
    send('authorized', { id: '3f2a7c1e-8b4d-4e6f-9a0b-000000000000' });
    send('failed');
    expect(recorded.map(([name, properties]) => [name, (properties as { result?: string }).result])).toEqual([
      ['connector_connect_click', undefined],
      ['connector_connect_result', 'unsuccess'],
    ]);
  });
});
