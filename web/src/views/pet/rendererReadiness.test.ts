import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import {
  type DrawnStage,
  type PetRenderState,
  type PetTarget,
  RENDERER_READY_COMMAND,
  RendererReadiness,
  RETRY_DELAY_MS,
} from './rendererReadiness';

const MOCHI: PetTarget = { petId: 'mochi', assetStateId: 'af0b326a' };
const MOCHI_VIDEO: PetTarget = { petId: 'mochi', assetStateId: '12345678' };
const KURO: PetTarget = { petId: 'kuro', assetStateId: '0a0b0c0d' };

const OUTCOMES_THAT_RESTART = [
  'missing_target',
  'target_mismatch',
  'stale_generation',
  'conflicting_identity',
] as const;

describe('renderer readiness', () => {
  let bridge: FakeBridge;
  let readiness: RendererReadiness;
  let revision: number;
  // Each call is answered with the next queued outcome, then with "applied".
  let answers: unknown[];

  function show(target: PetTarget | null, drawn: DrawnStage = 'none', changed = false): void {
    revision += changed ? 1 : 0;
    const state: PetRenderState = { target, settingsRevision: revision, drawn };
    readiness.update(state);
  }

  const reports = () =>
    bridge
      .callsTo(RENDERER_READY_COMMAND)
      .map(({ petId, generation, stage, ready, preservePresentedFrame }) => ({
        petId,
        generation,
        stage,
        ready,
        preserve: preservePresentedFrame,
      }));
  const steps = () => reports().map(({ generation, stage }) => `${generation}:${stage}`);

  // Draws `target` to the screen and lets every report through.
  async function present(target: PetTarget, changed = false): Promise<void> {
    show(target, 'none', changed);
    await bridge.settle();
    show(target, 'decoded');
    await bridge.settle();
    show(target, 'presented');
    await bridge.settle();
  }

  async function wait(ms: number): Promise<void> {
    await vi.advanceTimersByTimeAsync(ms);
    await bridge.settle();
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    bridge = createFakeBridge({ label: 'pet' });
    answers = [];
    bridge.handle(RENDERER_READY_COMMAND, () => {
      const next = answers.length > 0 ? answers.shift() : 'applied';
      if (next instanceof Error) {
        throw next.message;
      }
      return next;
    });
    readiness = new RendererReadiness();
    revision = 0;
  });
  afterEach(() => {
    readiness.dispose();
    bridge.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  describe('one attempt', () => {
    it('announces the target, then decoded and presented as the drawing gets there', async () => {
      show(MOCHI);
      await bridge.settle();
      expect(reports()).toEqual([
        { petId: 'mochi', generation: 1, stage: 'target', ready: false, preserve: false },
      ]);
      expect(bridge.callsTo(RENDERER_READY_COMMAND)[0].assetStateId).toBe('af0b326a');

      show(MOCHI, 'decoded');
      await bridge.settle();
      show(MOCHI, 'presented');
      await bridge.settle();
      expect(reports().slice(1)).toEqual([
        { petId: 'mochi', generation: 1, stage: 'decoded', ready: false, preserve: false },
        { petId: 'mochi', generation: 1, stage: 'presented', ready: true, preserve: false },
      ]);

      // Done: the same state again reports nothing more.
      show(MOCHI, 'presented');
      await wait(5000);
      expect(reports()).toHaveLength(3);
    });

    it('keeps one call in flight: an early frame waits for the target to be applied', async () => {
      const held = bridge.hold(RENDERER_READY_COMMAND);
      show(MOCHI, 'presented');
      await bridge.settle();
      expect(steps()).toEqual(['1:target']);

      held.answer('applied');
      await bridge.settle();
      expect(steps()).toEqual(['1:target', '1:decoded']);
      held.answer('applied');
      await bridge.settle();
      expect(steps()).toEqual(['1:target', '1:decoded', '1:presented']);
    });

    it('reports nothing while there is no pet', async () => {
      show(null);
      show(null, 'none', true);
      await wait(5000);
      expect(reports()).toEqual([]);
    });
  });

  describe('a new attempt', () => {
    it.each([
      ['the asset state of the presented pet changes', true, MOCHI, MOCHI_VIDEO],
      ['another pet becomes active', false, MOCHI, KURO],
    ])('when %s: a larger generation, preserve %s', async (_case, preserve, first, second) => {
      await present(first);
      show(second, 'none', true);
      await bridge.settle();
      expect(reports().at(-1)).toEqual({
        petId: second.petId,
        generation: 2,
        stage: 'target',
        ready: false,
        preserve,
      });
    });

    it('does not preserve a frame that was never presented, nor one that went away', async () => {
      show(MOCHI, 'decoded');
      await bridge.settle();
      show(MOCHI_VIDEO, 'none', true);
      await bridge.settle();
      expect(reports().at(-1)).toMatchObject({ generation: 2, stage: 'target', preserve: false });

      await present(MOCHI_VIDEO);
      show(null, 'none', true);
      await present(MOCHI, true);
      expect(reports().filter(({ stage }) => stage === 'target').at(-1)).toMatchObject({
        generation: 3,
        preserve: false,
      });
    });

    it('replaces an attempt whose call is still out, and ignores its late answer', async () => {
      const held = bridge.hold(RENDERER_READY_COMMAND);
      show(MOCHI, 'presented');
      await bridge.settle();
      show(KURO, 'none', true);
      await bridge.settle();
      // The old call is still out: the new attempt waits for it.
      expect(steps()).toEqual(['1:target']);

      held.answer('applied');
      await bridge.settle();
      expect(reports().at(-1)).toMatchObject({ petId: 'kuro', generation: 2, stage: 'target' });
      held.answer('applied');
      await bridge.settle();
      // Mochi's frame was ready, but its attempt is over; Kuro's is not drawn yet.
      expect(steps()).toEqual(['1:target', '2:target']);
    });

    it.each([['missing_target'], ['stale_generation'], [new Error('window closed')]])(
      'ignores a late %s for a replaced attempt',
      async (late) => {
        const held = bridge.hold(RENDERER_READY_COMMAND);
        show(MOCHI);
        await bridge.settle();
        show(KURO, 'none', true);
        if (late instanceof Error) {
          held.fail(late.message);
        } else {
          held.answer(late);
        }
        await bridge.settle();
        held.answer('applied');
        await wait(5000);
        expect(steps()).toEqual(['1:target', '2:target']);
      },
    );

    it('stops when no pet is active any more', async () => {
      const held = bridge.hold(RENDERER_READY_COMMAND);
      show(MOCHI, 'presented');
      await bridge.settle();
      show(null, 'none', true);
      held.answer('applied');
      await wait(5000);
      expect(steps()).toEqual(['1:target']);
    });
  });

  describe('answers', () => {
    it.each<[string, string[]]>([
      ['applied', ['1:target', '1:decoded']],
      ['active_pet_mismatch', ['1:target']],
      ...OUTCOMES_THAT_RESTART.map((outcome): [string, string[]] => [
        outcome,
        ['1:target', '2:target', '2:decoded'],
      ]),
    ])('after %s to the target', async (outcome, expected) => {
      answers = [outcome];
      show(MOCHI, 'decoded');
      await bridge.settle();
      expect(steps()).toEqual(expected);
    });

    it.each(OUTCOMES_THAT_RESTART)(
      '%s to a later stage restarts from the target as well',
      async (outcome) => {
        answers = ['applied', outcome];
        show(MOCHI, 'presented');
        await bridge.settle();
        expect(steps()).toEqual(['1:target', '1:decoded', '2:target', '2:decoded', '2:presented']);
      },
    );

    it('after active_pet_mismatch waits for the next settings change', async () => {
      answers = ['active_pet_mismatch'];
      show(MOCHI, 'presented');
      await wait(10_000);
      expect(steps()).toEqual(['1:target']);

      show(MOCHI, 'presented', true);
      await bridge.settle();
      expect(steps()).toEqual(['1:target', '2:target', '2:decoded', '2:presented']);
    });

    it.each(OUTCOMES_THAT_RESTART)(
      'keeps restarting after %s at most once a second, or once per settings change',
      async (outcome) => {
        // Bounded, so a restart without pause fails the counts below instead of spinning.
        let answered = 0;
        bridge.handle(RENDERER_READY_COMMAND, () =>
          ++answered < 100 ? outcome : 'active_pet_mismatch',
        );
        show(MOCHI);
        await bridge.settle();
        expect(steps()).toEqual(['1:target', '2:target']);

        await wait(RETRY_DELAY_MS - 1);
        expect(steps()).toHaveLength(2);
        await wait(1);
        expect(steps()).toHaveLength(3);
        await wait(5 * RETRY_DELAY_MS);
        expect(steps()).toHaveLength(8);

        show(MOCHI, 'none', true);
        await bridge.settle();
        expect(steps()).toHaveLength(9);
        expect(steps().at(-1)).toBe('9:target');

        // Another pet is a settings change too: its first restart does not wait.
        show(KURO, 'none', true);
        await bridge.settle();
        expect(steps().slice(9)).toEqual(['10:target', '11:target']);
      },
    );

    it('resends a rejected call once after a second, then waits for the settings', async () => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      answers = ['applied', new Error('busy'), new Error('busy')];
      show(MOCHI, 'decoded');
      await bridge.settle();
      expect(steps()).toEqual(['1:target', '1:decoded']);

      await wait(RETRY_DELAY_MS - 1);
      expect(steps()).toHaveLength(2);
      await wait(1);
      expect(steps()).toEqual(['1:target', '1:decoded', '1:decoded']);

      await wait(10_000);
      expect(steps()).toHaveLength(3);
      expect(warn).toHaveBeenCalledOnce();

      show(MOCHI, 'decoded', true);
      await bridge.settle();
      expect(steps().slice(3)).toEqual(['2:target', '2:decoded']);
    });

    it('goes on after a rejected call that succeeds when sent again', async () => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      answers = [new Error('busy')];
      show(MOCHI, 'presented');
      await wait(RETRY_DELAY_MS);
      expect(steps()).toEqual(['1:target', '1:target', '1:decoded', '1:presented']);
      expect(warn).not.toHaveBeenCalled();
    });

    it('treats an unknown answer like a rejected call', async () => {
      answers = ['maybe_later'];
      show(MOCHI);
      await bridge.settle();
      expect(steps()).toEqual(['1:target']);
      await wait(RETRY_DELAY_MS);
      expect(steps()).toEqual(['1:target', '1:target']);
    });
  });

  it('sends nothing after it is disposed', async () => {
    const held = bridge.hold(RENDERER_READY_COMMAND);
    show(MOCHI, 'presented');
    await bridge.settle();
    readiness.dispose();
    held.answer('applied');
    show(KURO, 'presented', true);
    await wait(5000);
    expect(steps()).toEqual(['1:target']);
  });
});
