// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, invoke, ListenerScope } from '../../frame/bridge';
import {
  EVIDENCE_POLL_MS,
  FINISH_GEOMETRY_COMMAND,
  GEOMETRY_LEASE_TIMEOUT_MS,
  GEOMETRY_SNAPSHOT_RELEASE_EVENT,
  GeometryRelease,
  LEASE_ACTIVE_COMMAND,
  PresentationGate,
  STAGE_EVIDENCE_COMMAND,
} from './geometryRelease';

interface Evidence {
  captureSucceeded: boolean;
  petWindowOnActiveSpace: boolean;
  stageHasTransparentContent: boolean;
  stageHasVisiblePixels: boolean;
  stageSampledPixelCount: number;
  stageVisiblePixelCount: number;
  supported: boolean;
}

const SHOWN: Evidence = {
  captureSucceeded: true,
  petWindowOnActiveSpace: true,
  stageHasTransparentContent: true,
  stageHasVisiblePixels: true,
  stageSampledPixelCount: 90_000,
  stageVisiblePixelCount: 21_000,
  supported: true,
};
// The first answer under a cover: the pet window was only made visible again.
const UNCOVERED: Evidence = {
  ...SHOWN,
  captureSucceeded: false,
  stageHasTransparentContent: false,
  stageHasVisiblePixels: false,
  stageSampledPixelCount: 0,
  stageVisiblePixelCount: 0,
};

const trace = (generation: number) => `native-geometry-resize-${generation}`;
const release = (generation: number) => ({ generation, traceId: trace(generation) });

describe('geometry release', () => {
  let bridge: FakeBridge;
  let scope: ListenerScope;
  let geometry: GeometryRelease;
  // Generations the native side holds a geometry lease for.
  let held: Set<number>;
  // Finishes the native side ignores before it ends a lease.
  let ignoredFinishes: number;
  // Answered in order; SHOWN once empty.
  let evidence: Evidence[];
  let waiters: Set<() => void>;
  let log: string[];

  function present(): void {
    log.push('presented');
    for (const done of [...waiters]) {
      waiters.delete(done);
      done();
    }
  }

  async function wait(ms: number): Promise<void> {
    await vi.advanceTimersByTimeAsync(ms);
    await bridge.settle();
  }

  async function deliver(payload: unknown): Promise<void> {
    bridge.deliver(GEOMETRY_SNAPSHOT_RELEASE_EVENT, payload);
    await bridge.settle();
  }

  const finishes = () => bridge.callsTo(FINISH_GEOMETRY_COMMAND);

  beforeEach(async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge = createFakeBridge({ label: 'pet' });
    held = new Set();
    ignoredFinishes = 0;
    evidence = [];
    waiters = new Set();
    log = [];
    bridge.handle(LEASE_ACTIVE_COMMAND, ({ owner, generation }) => {
      log.push(`lease ${owner} ${generation}`);
      return owner === 'geometry' && held.has(generation);
    });
    bridge.handle(STAGE_EVIDENCE_COMMAND, () => {
      log.push('evidence');
      return evidence.shift() ?? SHOWN;
    });
    bridge.handle(FINISH_GEOMETRY_COMMAND, ({ traceId, snapshotGeneration }) => {
      log.push(`finish ${traceId} ${snapshotGeneration}`);
      if (ignoredFinishes > 0) {
        ignoredFinishes -= 1;
      } else {
        held.delete(snapshotGeneration);
      }
      return null;
    });
    geometry = new GeometryRelease({
      invoke,
      waitPresented: (done) => {
        log.push('wait');
        waiters.add(done);
        return () => waiters.delete(done);
      },
    });
    scope = new ListenerScope('pet');
    await geometry.listen(scope);
  });
  afterEach(() => {
    scope.end();
    geometry.dispose();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('checks the lease, waits for the pet, polls the evidence, finishes, confirms', async () => {
    held.add(7);
    evidence = [UNCOVERED];
    await deliver(release(7));
    await wait(1_000);
    expect(log).toEqual(['lease geometry 7', 'wait']);

    present();
    await bridge.settle();
    expect(log.slice(2)).toEqual(['presented', 'evidence']);
    await wait(EVIDENCE_POLL_MS);
    expect(log.slice(4)).toEqual([
      'evidence',
      `finish ${trace(7)} 7`,
      'lease geometry 7',
    ]);
    expect(finishes()).toEqual([{ traceId: trace(7), snapshotGeneration: 7 }]);
    expect(held.size).toBe(0);

    await wait(GEOMETRY_LEASE_TIMEOUT_MS);
    expect(log).toHaveLength(7);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('does nothing more when the lease is not active', async () => {
    await deliver(release(7));
    await wait(GEOMETRY_LEASE_TIMEOUT_MS + 1_000);
    expect(log).toEqual(['lease geometry 7']);
    expect(waiters.size).toBe(0);
  });

  it.each<[string, Partial<Evidence>]>([
    ['the pet window is on another space', { petWindowOnActiveSpace: false }],
    ['the stage shows no pixel', { stageHasVisiblePixels: false }],
    ['the stage is an opaque blank', { stageHasTransparentContent: false }],
  ])('keeps polling while %s', async (_case, missing) => {
    held.add(3);
    evidence = [UNCOVERED, { ...SHOWN, ...missing }, { ...SHOWN, ...missing }];
    await deliver(release(3));
    present();
    await bridge.settle();
    await wait(2 * EVIDENCE_POLL_MS);
    expect(log.filter((entry) => entry === 'evidence')).toHaveLength(3);
    expect(finishes()).toEqual([]);

    await wait(EVIDENCE_POLL_MS);
    expect(log.filter((entry) => entry === 'evidence')).toHaveLength(4);
    expect(finishes()).toEqual([{ traceId: trace(3), snapshotGeneration: 3 }]);
  });

  it('finishes at once after the pet is presented when evidence is unsupported', async () => {
    held.add(4);
    evidence = [{ ...UNCOVERED, supported: false }];
    await deliver(release(4));
    expect(finishes()).toEqual([]);
    present();
    await bridge.settle();
    expect(log).toEqual([
      'lease geometry 4',
      'wait',
      'presented',
      'evidence',
      `finish ${trace(4)} 4`,
      'lease geometry 4',
    ]);
  });

  it.each<[string, number | null, boolean]>([
    ['the pet is presented shortly before the lease times out', 19_900, true],
    ['the pet is never presented', null, false],
    ['the evidence never shows the pet', 0, false],
  ])('within the lease time-out: %s', async (_case, presentAt, finished) => {
    held.add(5);
    evidence = finished ? [UNCOVERED] : Array<Evidence>(1_000).fill(UNCOVERED);
    await deliver(release(5));
    if (presentAt !== null) {
      await wait(presentAt);
      present();
    }
    await wait(GEOMETRY_LEASE_TIMEOUT_MS - (presentAt ?? 0));
    expect(finishes()).toHaveLength(finished ? 1 : 0);
    expect(waiters.size).toBe(0);
    expect(console.warn).toHaveBeenCalledTimes(finished ? 0 : 1);

    const polls = log.filter((entry) => entry === 'evidence').length;
    await wait(GEOMETRY_LEASE_TIMEOUT_MS);
    expect(log.filter((entry) => entry === 'evidence')).toHaveLength(polls);
    expect(finishes()).toHaveLength(finished ? 1 : 0);
  });

  it('ignores a malformed release and still handles the next good one', async () => {
    held.add(9);
    for (const payload of [
      null,
      { generation: 9 },
      { traceId: trace(9) },
      { ...release(9), generation: 0 },
      { ...release(9), generation: -9 },
      { ...release(9), generation: 9.5 },
      { ...release(9), generation: '9' },
      { ...release(9), traceId: '' },
      { ...release(9), extra: true },
    ]) {
      await deliver(payload);
    }
    expect(log).toEqual([]);
    expect(console.warn).toHaveBeenCalledTimes(9);

    await deliver(release(9));
    expect(log).toEqual(['lease geometry 9', 'wait']);
  });

  it('handles two overlapping generations on their own and ignores a repeated one', async () => {
    held.add(7).add(8);
    evidence = [UNCOVERED];
    await deliver(release(7));
    await deliver(release(8));
    await deliver(release(7));
    expect(waiters.size).toBe(2);
    present();
    await wait(EVIDENCE_POLL_MS);

    expect(finishes()).toEqual([
      { traceId: trace(8), snapshotGeneration: 8 },
      { traceId: trace(7), snapshotGeneration: 7 },
    ]);
    expect(bridge.callsTo(LEASE_ACTIVE_COMMAND)).toEqual([
      { owner: 'geometry', generation: 7 },
      { owner: 'geometry', generation: 8 },
      { owner: 'geometry', generation: 8 },
      { owner: 'geometry', generation: 7 },
    ]);
    expect(held.size).toBe(0);
  });

  it('finishes exactly once more when the lease is still reported active', async () => {
    held.add(6);
    ignoredFinishes = Infinity;
    await deliver(release(6));
    present();
    await wait(GEOMETRY_LEASE_TIMEOUT_MS);
    expect(log.slice(3)).toEqual([
      'evidence',
      `finish ${trace(6)} 6`,
      'lease geometry 6',
      `finish ${trace(6)} 6`,
    ]);
  });

  it.each([LEASE_ACTIVE_COMMAND, STAGE_EVIDENCE_COMMAND, FINISH_GEOMETRY_COMMAND])(
    'stops with one line when %s fails',
    async (failing) => {
      held.add(2);
      bridge.fail(failing, 'window gone');
      await deliver(release(2));
      present();
      await wait(GEOMETRY_LEASE_TIMEOUT_MS + 1_000);

      expect(bridge.callsTo(failing)).toHaveLength(1);
      expect(bridge.callsTo(LEASE_ACTIVE_COMMAND)).toHaveLength(1);
      expect(finishes()).toHaveLength(failing === FINISH_GEOMETRY_COMMAND ? 1 : 0);
      expect(console.warn).toHaveBeenCalledOnce();
      const [line] = vi.mocked(console.warn).mock.calls[0];
      expect(line).toContain(`${failing} failed`);
      expect(line).toContain('window gone');
    },
  );

  it.each<[string, boolean]>([
    ['waiting for the pet', false],
    ['polling the evidence', true],
  ])('stops every loop when the page ends while %s', async (_case, presented) => {
    held.add(7).add(8);
    evidence = Array<Evidence>(1_000).fill(UNCOVERED);
    await deliver(release(7));
    await deliver(release(8));
    if (presented) {
      present();
      await wait(EVIDENCE_POLL_MS);
    }
    const calls = bridge.calls.length;
    scope.end();
    geometry.dispose();
    await wait(GEOMETRY_LEASE_TIMEOUT_MS + 1_000);

    expect(bridge.calls.slice(calls).map(({ name }) => name)).toEqual(['plugin:event|unlisten']);
    expect(waiters.size).toBe(0);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('sends nothing more for an answer that arrives after the page ended', async () => {
    held.add(7);
    const answers = bridge.hold(STAGE_EVIDENCE_COMMAND);
    await deliver(release(7));
    present();
    await bridge.settle();
    geometry.dispose();
    answers.answer(SHOWN);
    await wait(EVIDENCE_POLL_MS);
    expect(finishes()).toEqual([]);
  });
});

describe('presentation gate', () => {
  let gate: PresentationGate;
  let done: ReturnType<typeof vi.fn<() => void>>;

  beforeEach(() => {
    vi.useFakeTimers();
    gate = new PresentationGate();
    done = vi.fn<() => void>();
  });
  afterEach(() => {
    gate.dispose();
    vi.useRealTimers();
  });

  function frames(count: number): void {
    for (let frame = 0; frame < count; frame += 1) {
      vi.advanceTimersToNextFrame();
    }
  }

  it('calls back two frames after the latest size change once the drawing is presented', () => {
    gate.resized();
    gate.drawn('decoded');
    gate.wait(done);
    frames(1);
    gate.resized();
    frames(1);
    gate.drawn('presented');
    expect(done).not.toHaveBeenCalled();
    frames(1);
    expect(done).toHaveBeenCalledOnce();
    frames(3);
    expect(done).toHaveBeenCalledOnce();
  });

  it('waits for a drawing that is presented again after it was replaced', () => {
    gate.resized();
    gate.drawn('presented');
    frames(2);
    gate.drawn('none');
    gate.wait(done);
    frames(5);
    expect(done).not.toHaveBeenCalled();
    gate.drawn('presented');
    expect(done).toHaveBeenCalledOnce();
  });

  it('lets two frames of its own pass even when the pet was on screen already', () => {
    gate.resized();
    gate.drawn('presented');
    frames(4);
    gate.wait(done);
    frames(1);
    expect(done).not.toHaveBeenCalled();
    frames(1);
    expect(done).toHaveBeenCalledOnce();
  });

  it('never calls a cancelled waiter', () => {
    gate.resized();
    gate.drawn('presented');
    const cancel = gate.wait(done);
    frames(1);
    cancel();
    frames(4);
    expect(done).not.toHaveBeenCalled();
  });
});
