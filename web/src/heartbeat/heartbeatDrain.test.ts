import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createHeartbeatDrainer, type HeartbeatDrainDeps } from './heartbeatDrain';
import type { HeartbeatBatch } from './heartbeatRecords';

// A zone with daylight saving whose clocks jumped at midnight: some days began at 01:00.
vi.stubEnv('TZ', 'America/Sao_Paulo');

const at = (y: number, m: number, d: number, h = 0, min = 0) =>
  new Date(y, m - 1, d, h, min).getTime();

const batch = (id: string, date = '2024-01-01'): HeartbeatBatch => ({
  statisticDate: date,
  capturedAtMs: at(2024, 1, 1, 23, 0),
  durationMs: 60_000,
  durationSeconds: 60,
  reason: 'interval',
  sequence: 1,
  usageSessionId: id,
  userId: null,
});

// The native side as the drain sees it: pending samples, and batches until acknowledged.
function nativeSide() {
  const state = {
    samples: [] as unknown[],
    batches: [] as HeartbeatBatch[],
    calls: [] as [string, Record<string, unknown>][],
    failAcknowledge: false,
  };
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    state.calls.push([command, args]);
    switch (command) {
      case 'read_app_heartbeat_samples':
        return state.samples;
      case 'prepare_app_heartbeat_batches':
        state.samples = [];
        return state.batches;
      case 'acknowledge_app_heartbeat_batch':
        if (state.failAcknowledge) {
          throw 'disk full';
        }
        state.batches = state.batches.filter((b) => b.usageSessionId !== args.batchId);
        return null;
      default:
        throw `Command ${command} not found`;
    }
  });
  return { state, invoke };
}

function setup(options: { online?: boolean; send?: HeartbeatDrainDeps['send'] } = {}) {
  const native = nativeSide();
  const sent: HeartbeatBatch[] = [];
  let online = options.online ?? true;
  const send = vi.fn(options.send ?? (async (b: HeartbeatBatch) => (sent.push(b), true)));
  const drainer = createHeartbeatDrainer({
    invoke: native.invoke,
    send,
    isOnline: () => online,
    now: () => Date.now(),
  });
  return { native, sent, send, drainer, goOnline: () => (online = true) };
}

const flushPromises = () => vi.advanceTimersByTimeAsync(0);
const calls = (native: ReturnType<typeof nativeSide>, name: string) =>
  native.state.calls.filter(([c]) => c === name).map(([, args]) => args);

describe('heartbeat drain', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(at(2024, 1, 1, 23, 50));
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('settles only on the first drain after local midnight and sends the day parts', async () => {
    const { native, drainer } = setup();
    await drainer.drain(false);
    vi.setSystemTime(at(2024, 1, 2, 0, 20));
    native.state.samples = [
      { capturedAtMs: Date.now(), durationMs: 1_800_000, durationSeconds: 1800, reason: 'interval',
        sequence: 2, usageSessionId: 's', userId: 'u' },
    ];
    await drainer.drain(false);
    await drainer.drain(false);
    expect(calls(native, 'read_app_heartbeat_samples').map((a) => a.settle)).toEqual([false, true, false]);
    const prepared = calls(native, 'prepare_app_heartbeat_batches');
    expect(prepared[1]).toEqual({
      parts: [
        { usageSessionId: 's', sequence: 2, statisticDate: '2024-01-01', durationMs: 600_000, capturedAtMs: at(2024, 1, 2) },
        { usageSessionId: 's', sequence: 2, statisticDate: '2024-01-02', durationMs: 1_200_000, capturedAtMs: Date.now() },
      ],
      today: '2024-01-02',
      flushCurrent: false,
    });
  });

  it('sends each batch once, acknowledges it and drains again with the same flush flag', async () => {
    const { native, drainer, sent } = setup();
    native.state.batches = [batch('b-1'), batch('b-2', '2023-12-31')];
    await drainer.drain(true);
    await flushPromises();
    expect(sent.map((b) => b.usageSessionId)).toEqual(['b-1', 'b-2']);
    expect(calls(native, 'acknowledge_app_heartbeat_batch')).toEqual([{ batchId: 'b-1' }, { batchId: 'b-2' }]);
    expect(calls(native, 'prepare_app_heartbeat_batches').map((a) => a.flushCurrent)).toEqual([true, true, true]);
    expect(native.state.batches).toEqual([]);
  });

  it('sends a batch only once while drains overlap', async () => {
    let release: (ok: boolean) => void = () => {};
    const { native, drainer, send } = setup({
      send: () => new Promise<boolean>((resolve) => (release = resolve)),
    });
    native.state.batches = [batch('b-1')];
    await drainer.drain(false);
    await drainer.drain(false);
    await drainer.drain(false);
    expect(send).toHaveBeenCalledTimes(1);
    release(true);
    await flushPromises();
    expect(calls(native, 'acknowledge_app_heartbeat_batch')).toEqual([{ batchId: 'b-1' }]);
  });

  it('folds while offline without sending, and sends once online', async () => {
    const { native, drainer, send, goOnline } = setup({ online: false });
    native.state.batches = [batch('b-1')];
    await drainer.drain(false);
    expect(calls(native, 'prepare_app_heartbeat_batches')).toHaveLength(1);
    expect(send).not.toHaveBeenCalled();
    goOnline();
    await drainer.drain(false);
    await flushPromises();
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('keeps a batch whose acknowledgement failed and sends it again with the same id', async () => {
    const { native, drainer, sent } = setup();
    native.state.batches = [batch('b-1')];
    native.state.failAcknowledge = true;
    await drainer.drain(false);
    await flushPromises();
    expect(console.error).toHaveBeenCalledWith('Heartbeat acknowledgment failed', 'disk full');
    native.state.failAcknowledge = false;
    await drainer.drain(false);
    await flushPromises();
    expect(sent.map((b) => b.usageSessionId)).toEqual(['b-1', 'b-1']);
    expect(native.state.batches).toEqual([]);
  });

  it('leaves a batch the service did not take waiting, without acknowledging it', async () => {
    const { native, drainer, send } = setup({ send: async () => false });
    native.state.batches = [batch('b-1')];
    await drainer.drain(false);
    await flushPromises();
    expect(send).toHaveBeenCalledTimes(1);
    expect(calls(native, 'acknowledge_app_heartbeat_batch')).toEqual([]);
  });

  it.each([
    ['samples', 'read_app_heartbeat_samples', [{ sequence: 0 }], 'Invalid native heartbeat samples'],
    ['batches', 'prepare_app_heartbeat_batches', [{ ...batch('b'), statisticDate: undefined }], 'Invalid native heartbeat batches'],
  ])('fails on refused %s and sends nothing', async (_name, command, answer, message) => {
    const { native, drainer, send } = setup();
    native.state.batches = [batch('b-1')];
    const real = native.invoke.getMockImplementation()!;
    native.invoke.mockImplementation(async (c, args) => (c === command ? answer : real(c, args)));
    await expect(drainer.drain(false)).rejects.toThrow(message);
    expect(send).not.toHaveBeenCalled();
  });

  it('keeps the last drained day when a drain fails, so the next one settles again', async () => {
    const { native, drainer } = setup();
    vi.setSystemTime(at(2024, 1, 2, 0, 5));
    native.invoke.mockRejectedValueOnce('poisoned lock: another task failed inside');
    await expect(drainer.drain(false)).rejects.toBe('poisoned lock: another task failed inside');
    await drainer.drain(false);
    expect(calls(native, 'read_app_heartbeat_samples').map((a) => a.settle)).toEqual([true]);
  });
});
