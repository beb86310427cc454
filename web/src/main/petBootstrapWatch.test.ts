import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import {
  type BootstrapTarget,
  DISPLAY_STATE_COMMAND,
  type PetDisplayState,
  PetBootstrapWatch,
  PREPARE_COMMAND,
  RECHECK_MS,
  RECOVER_COMMAND,
  type WatchPhase,
} from './petBootstrapWatch';

const MOCHI: BootstrapTarget = {
  accountKey: 'anonymous',
  petId: 'mochi',
  assetStateId: 'af0b326a',
};
const REX: BootstrapTarget = { accountKey: 'account:u1', petId: 'srv-1', assetStateId: '0a0b0c0d' };

// A pet that should be on screen, in a window whose page never reported.
const STALLED: PetDisplayState = {
  moveInSuppressed: false,
  petEnabled: true,
  hasAvailablePet: true,
  rendererReady: false,
  rendererDecoded: false,
  rendererHasPresentedFrame: false,
  rendererPresentationStage: 'none',
  displayRecoveryActive: false,
  wellnessGate: 'allow',
  shouldShow: false,
  windowExists: true,
  windowLogicallyVisible: false,
  windowDwmCloaked: null,
  windowReachable: true,
  monitorCount: 1,
};

describe('the pet bootstrap watch', () => {
  let bridge: FakeBridge;
  let watch: PetBootstrapWatch;
  let phases: WatchPhase[];
  let display: PetDisplayState;
  // prepare_pet_bootstrap_recovery answers these in turn, then "unavailable".
  let preparations: unknown[];
  let recoveries: unknown[];

  const looks = () => bridge.callsTo(DISPLAY_STATE_COMMAND).length;
  const prepares = () => bridge.callsTo(PREPARE_COMMAND);
  const recovers = () => bridge.callsTo(RECOVER_COMMAND);

  async function wait(ms: number): Promise<void> {
    await vi.advanceTimersByTimeAsync(ms);
    await bridge.settle();
  }

  async function watchFor(target: BootstrapTarget | null): Promise<void> {
    watch.update(target);
    await bridge.settle();
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    bridge = createFakeBridge({ label: 'main' });
    display = STALLED;
    preparations = [];
    recoveries = [];
    bridge.handle(DISPLAY_STATE_COMMAND, () => display);
    bridge.handle(PREPARE_COMMAND, () =>
      preparations.length > 0 ? preparations.shift() : { status: 'unavailable' },
    );
    bridge.handle(RECOVER_COMMAND, () => (recoveries.length > 0 ? recoveries.shift() : true));
    phases = [];
    watch = new PetBootstrapWatch((phase) => phases.push(phase));
  });
  afterEach(() => {
    watch.stop();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('redeems a ready ticket at once with the same values, once for the whole run', async () => {
    preparations = [{ status: 'ready', ticket: 7 }];
    await watchFor(REX);

    expect(bridge.callsTo(DISPLAY_STATE_COMMAND)).toEqual([
      { petId: 'srv-1', assetStateId: '0a0b0c0d' },
    ]);
    expect(prepares()).toEqual([{ ...REX }]);
    expect(recovers()).toEqual([{ ticket: 7, ...REX }]);
    expect(phases).toEqual(['watching', 'recovered']);

    // Spent: neither a change nor time brings it back.
    preparations = [{ status: 'ready', ticket: 8 }];
    await watchFor(REX);
    await watchFor(MOCHI);
    await wait(60_000);
    expect(looks()).toBe(1);
    expect(recovers()).toHaveLength(1);
  });

  it('asks again after the deferral the native side named, and not before', async () => {
    preparations = [
      { status: 'deferred', retryAfterMs: 12_500 },
      { status: 'ready', ticket: 2 },
    ];
    await watchFor(MOCHI);
    expect(prepares()).toHaveLength(1);
    expect(phases).toEqual(['watching']);

    await wait(12_499);
    expect(prepares()).toHaveLength(1);
    expect(recovers()).toHaveLength(0);

    await wait(1);
    expect(looks()).toBe(2);
    expect(prepares()).toHaveLength(2);
    expect(recovers()).toEqual([{ ticket: 2, ...MOCHI }]);
  });

  it.each([
    ['a ticket of 0', { status: 'ready', ticket: 0 }],
    ['a ticket of 2^53', { status: 'ready', ticket: 2 ** 53 }],
    ['a ticket as text', { status: 'ready', ticket: '1' }],
    ['a fractional ticket', { status: 'ready', ticket: 1.5 }],
    ['a ready answer without a ticket', { status: 'ready' }],
    ['a ready answer with another key', { status: 'ready', ticket: 1, context: 'x' }],
    ['a retry after 0 ms', { status: 'deferred', retryAfterMs: 0 }],
    ['a retry after 15001 ms', { status: 'deferred', retryAfterMs: 15_001 }],
    ['an unavailable answer with a ticket', { status: 'unavailable', ticket: 1 }],
    ['an unknown status', { status: 'granted', ticket: 1 }],
    ['a bare text', 'ready'],
    ['null', null],
  ])('takes %s as unavailable, logs it and waits for a change', async (_case, answer) => {
    preparations = [answer];
    await watchFor(MOCHI);
    await wait(60_000);

    expect(prepares()).toHaveLength(1);
    expect(recovers()).toHaveLength(0);
    expect(phases).toEqual(['watching', 'idle']);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining(PREPARE_COMMAND));
  });

  it('keeps the largest safe ticket and the longest wait', async () => {
    preparations = [
      { status: 'deferred', retryAfterMs: 15_000 },
      { status: 'ready', ticket: Number.MAX_SAFE_INTEGER },
    ];
    await watchFor(MOCHI);
    await wait(15_000);
    expect(recovers()).toEqual([{ ticket: Number.MAX_SAFE_INTEGER, ...MOCHI }]);
  });

  it('stops at "unavailable" until something changes', async () => {
    await watchFor(MOCHI);
    await wait(60_000);
    expect(looks()).toBe(1);
    expect(phases).toEqual(['watching', 'idle']);

    // A settings or pet data change: the same target again.
    preparations = [{ status: 'ready', ticket: 3 }];
    await watchFor(MOCHI);
    expect(looks()).toBe(2);
    expect(recovers()).toEqual([{ ticket: 3, ...MOCHI }]);
  });

  it.each<[string, Partial<PetDisplayState>]>([
    ['a ready renderer', { rendererReady: true, rendererPresentationStage: 'presented' }],
    ['a render announced', { rendererPresentationStage: 'target' }],
    ['a frame of another render on screen', { rendererHasPresentedFrame: true }],
    ['the pet switched off', { petEnabled: false }],
    ['no pet to show', { hasAvailablePet: false }],
  ])('with %s asks for nothing and looks again only after a change', async (_case, state) => {
    display = { ...STALLED, ...state };
    await watchFor(MOCHI);
    await wait(60_000);
    expect(looks()).toBe(1);
    expect(prepares()).toHaveLength(0);
    expect(phases).toEqual(['watching', 'idle']);
  });

  it.each<[string, Partial<PetDisplayState>]>([
    ['no pet window yet', { windowExists: false, windowLogicallyVisible: null }],
    ['a display recovery', { displayRecoveryActive: true }],
    ['a wellness break', { wellnessGate: 'hide' }],
    ['a move-in hiding the pet', { moveInSuppressed: true }],
  ])('with %s looks again a little later, then asks', async (_case, state) => {
    display = { ...STALLED, ...state };
    preparations = [{ status: 'ready', ticket: 1 }];
    await watchFor(MOCHI);
    await wait(RECHECK_MS - 1);
    expect(looks()).toBe(1);
    expect(prepares()).toHaveLength(0);

    display = STALLED;
    await wait(1);
    expect(looks()).toBe(2);
    expect(recovers()).toEqual([{ ticket: 1, ...MOCHI }]);
  });

  it('asks for a new ticket a little later when the chance passed', async () => {
    preparations = [
      { status: 'ready', ticket: 1 },
      { status: 'ready', ticket: 2 },
    ];
    recoveries = [false, true];
    await watchFor(MOCHI);
    expect(recovers()).toHaveLength(1);
    expect(phases).toEqual(['watching']);

    await wait(RECHECK_MS);
    expect(recovers()).toEqual([
      { ticket: 1, ...MOCHI },
      { ticket: 2, ...MOCHI },
    ]);
    expect(phases).toEqual(['watching', 'recovered']);
  });

  it('waits for a change after a failed recovery, which spent the chance', async () => {
    preparations = [{ status: 'ready', ticket: 1 }];
    bridge.fail(RECOVER_COMMAND, 'Pet window missing');
    await watchFor(MOCHI);
    await wait(60_000);
    expect(recovers()).toHaveLength(1);
    expect(prepares()).toHaveLength(1);
    expect(phases).toEqual(['watching', 'idle']);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('Pet window missing'));
  });

  it.each([
    ['fails', () => bridge.fail(DISPLAY_STATE_COMMAND, 'poisoned lock')],
    [
      'answers an unknown shape',
      () => bridge.handle(DISPLAY_STATE_COMMAND, () => ({ ...STALLED, extra: 1 })),
    ],
  ])('asks for nothing when the display state %s', async (_case, arrange) => {
    arrange();
    await watchFor(MOCHI);
    await wait(60_000);
    expect(looks()).toBe(1);
    expect(prepares()).toHaveLength(0);
    expect(console.warn).toHaveBeenCalledTimes(1);
  });

  it('does not act on a look that a change overtook', async () => {
    const held = bridge.hold(DISPLAY_STATE_COMMAND);
    preparations = [{ status: 'ready', ticket: 4 }];
    watch.update(MOCHI);
    await bridge.settle();
    watch.update(REX);
    held.answer(STALLED);
    await bridge.settle();
    expect(prepares()).toHaveLength(0);

    // The look for the new target runs before anything is asked.
    expect(held.waiting).toBe(1);
    held.answer(STALLED);
    await bridge.settle();
    expect(bridge.callsTo(DISPLAY_STATE_COMMAND).map((args) => args.petId)).toEqual([
      'mochi',
      'srv-1',
    ]);
    expect(prepares()).toEqual([{ ...REX }]);
    expect(recovers()).toEqual([{ ticket: 4, ...REX }]);
  });

  it('looks at nothing without a pet, and drops a pending wait when the pet goes', async () => {
    preparations = [{ status: 'deferred', retryAfterMs: 5_000 }];
    await watchFor(MOCHI);
    await watchFor(null);
    await wait(60_000);
    expect(looks()).toBe(1);
    expect(phases).toEqual(['watching', 'idle']);
  });

  it('asks nothing more once stopped', async () => {
    preparations = [{ status: 'deferred', retryAfterMs: 5_000 }];
    await watchFor(MOCHI);
    watch.stop();
    await wait(60_000);
    watch.update(MOCHI);
    await bridge.settle();
    expect(looks()).toBe(1);
  });
});
