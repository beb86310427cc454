import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AVAILABILITY_RETRY_MS, createAskGate } from './askGate';
import type { AssistantAccountState, GateAccount, GateRequests } from './gateRequests';
import type { AskGateSnapshot } from '../../ask/presentation/gateSnapshot';

const ON: AssistantAccountState = {
  activated: true,
  paused: false,
  capabilities: ['ask'],
  personalAssistantReady: true,
};

function harness(
  state: AssistantAccountState = ON,
  allowed: () => Promise<boolean> = () => Promise.resolve(true),
) {
  const published: AskGateSnapshot[] = [];
  const accounts: GateAccount[] = [];
  const requests: GateRequests = {
    accountState: vi.fn((account: GateAccount) => {
      accounts.push(account);
      return Promise.resolve(state);
    }),
    agentAllowed: vi.fn(allowed),
  };
  const gate = createAskGate({ requests, publish: (snapshot) => published.push(snapshot) });
  return { gate, published, requests, accounts };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('the Ask gate', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('goes pending, then ready for a signed-in account whose state allows Ask', async () => {
    const { gate, published } = harness();
    gate.follow({ authReady: false, uid: null });
    gate.setPet({ id: 'pet-1', name: 'Mochi', mediaVersions: null });
    gate.follow({ authReady: true, uid: 'user-1' });
    expect(gate.isAvailable()).toBe(false);
    await settle();
    expect(published.map((s) => [s.admission, s.accountId])).toEqual([
      ['pending', null],
      ['pending', 'user-1'],
      ['ready', 'user-1'],
    ]);
    expect(gate.isAvailable()).toBe(true);
    expect(gate.snapshot()).toMatchObject({ petId: 'pet-1', petName: 'Mochi' });
  });

  it.each<[string, Partial<AssistantAccountState>, string]>([
    ['not activated', { activated: false }, 'revoked'],
    ['paused', { paused: true }, 'revoked'],
    ['without "ask"', { capabilities: ['chat'] }, 'revoked'],
    ['profile not ready', { personalAssistantReady: false }, 'pending'],
  ])('an account %s is %s', async (_, change, admission) => {
    const { gate } = harness({ ...ON, ...change });
    gate.follow({ authReady: true, uid: 'user-1' });
    await settle();
    expect(gate.snapshot().admission).toBe(admission);
    expect(gate.isAvailable()).toBe(false);
  });

  it('is revoked signed out and drops an answer for an account that left', async () => {
    let answer: (allowed: boolean) => void = () => undefined;
    const { gate, published } = harness(ON, () => new Promise((resolve) => (answer = resolve)));
    gate.follow({ authReady: true, uid: 'user-1' });
    await settle();
    gate.follow({ authReady: true, uid: null });
    answer(true);
    await settle();
    expect(published.at(-1)).toMatchObject({ admission: 'revoked', accountId: null });
    expect(gate.isAvailable()).toBe(false);
  });

  it('tries the availability again after 2, 5, 15 and 30 s, then gives up', async () => {
    const { gate, requests } = harness(ON, () => Promise.reject(new Error('offline')));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    gate.follow({ authReady: true, uid: 'user-1' });
    await settle();
    const attempts = () => vi.mocked(requests.agentAllowed).mock.calls.length;
    expect(attempts()).toBe(1);
    for (const [index, wait] of AVAILABILITY_RETRY_MS.entries()) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(attempts()).toBe(index + 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(attempts()).toBe(index + 2);
    }
    await vi.advanceTimersByTimeAsync(120_000);
    expect(attempts()).toBe(5);
    expect(gate.snapshot().admission).toBe('pending');
  });

  it('an answer of "not allowed" counts as a failed attempt, and a later allowed one opens the gate', async () => {
    const answers = [false, true];
    const { gate } = harness(ON, () => Promise.resolve(answers.shift() ?? false));
    gate.follow({ authReady: true, uid: 'user-1' });
    await settle();
    expect(gate.isAvailable()).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(gate.isAvailable()).toBe(true);
  });

  it('reads the account again when the network returns, and an older round no longer counts', async () => {
    const states = [{ ...ON, paused: true }, ON];
    const { gate, requests } = harness();
    vi.mocked(requests.accountState).mockImplementation(() => Promise.resolve(states.shift() ?? ON));
    gate.follow({ authReady: true, uid: 'user-1' });
    await settle();
    expect(gate.snapshot().admission).toBe('revoked');
    gate.networkReturned();
    await settle();
    expect(gate.snapshot().admission).toBe('ready');
    expect(requests.accountState).toHaveBeenCalledTimes(2);
  });

  it('publishes only changes', async () => {
    const { gate, published } = harness();
    gate.follow({ authReady: true, uid: 'user-1' });
    await settle();
    const count = published.length;
    gate.follow({ authReady: true, uid: 'user-1' });
    gate.setPet(null);
    expect(published.length).toBe(count);
  });
});
