import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { runCertificatePhases } from './certificatePhases';

const record = { companionId: 'c1', name: 'Bean', residentId: 'CV-26-ABC123', moveInDate: '2026-12-16' };

describe('certificate phases', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function start(handOver: (r: typeof record) => Promise<void> = async () => {}) {
    const seen: [number, string][] = [];
    const failures: unknown[] = [];
    const started = Date.now();
    const handed = vi.fn(handOver);
    const cancel = runCertificatePhases({
      formRecord: () => record,
      onPhase: (phase) => seen.push([Date.now() - started, phase]),
      handOver: handed,
      onFailure: (error) => failures.push(error),
    });
    return { seen, failures, handed, cancel, started };
  }

  it('stamps, frames, then hands the record over at the fixed times', async () => {
    const { seen, handed, started } = start();
    await vi.advanceTimersByTimeAsync(650 + 680 + 2_500 - 1);
    expect(handed).not.toHaveBeenCalled();
    let handedAt = 0;
    handed.mockImplementation(async () => {
      handedAt = Date.now() - started;
    });
    await vi.advanceTimersByTimeAsync(1);
    expect(seen).toEqual([
      [0, 'stamping'],
      [650, 'framing'],
      [1_330, 'framed'],
    ]);
    expect(handed).toHaveBeenCalledWith(record);
    expect(handedAt).toBe(3_830);
  });

  it('goes back to editing with the error when the hand-over fails', async () => {
    const failure = new Error('adopt failed');
    const { seen, failures } = start(async () => {
      throw failure;
    });
    await vi.advanceTimersByTimeAsync(4_000);
    expect(seen.at(-1)?.[1]).toBe('editing');
    expect(failures).toEqual([failure]);
  });

  it('stops silently when cancelled', async () => {
    const { seen, handed, failures, cancel } = start();
    await vi.advanceTimersByTimeAsync(700);
    cancel();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(seen.map(([, phase]) => phase)).toEqual(['stamping', 'framing']);
    expect(handed).not.toHaveBeenCalled();
    expect(failures).toEqual([]);
  });
});
