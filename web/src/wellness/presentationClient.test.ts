import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import {
  createPresentationClient,
  NativePresentationCommandError,
  type PresentationClient,
  type ReconciledCommand,
} from './presentationClient';
import type { ScreensaverState } from './screensaverState';
import { overlayState, wellnessBreak } from './testing/overlayState';

let bridge: FakeBridge;
let client: PresentationClient;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createFakeBridge({ label: 'screensaver' });
  client = createPresentationClient();
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected a rejection');
}

describe('reconciled commands', () => {
  it('infers already_started when a lost present_wellness answer took effect', async () => {
    bridge.hold('present_wellness');
    bridge.handle('get_screensaver_state', () =>
      wellnessBreak(4, { wellnessPresentationStarted: true, screensaverPetRetired: true }),
    );
    const result = client.presentWellness(4);
    await vi.advanceTimersByTimeAsync(2_000);
    const answer = await result;
    expect(answer).toMatchObject({
      command: 'present_wellness',
      generation: 4,
      operationId: 'wellness-present:4',
      outcome: 'already_started',
      nativeOutcome: null,
      timedOut: true,
      timeoutMs: 2_000,
      commandErrorName: 'NativePresentationAttemptTimeoutError',
      reconcile: { attempted: true, outcome: 'confirmed', timeoutMs: 750 },
    });
    expect(answer.nativeState?.generation).toBe(4);
  });

  it('raises stale_generation for a timed-out hide when the state moved on', async () => {
    bridge.hold('hide_wellness');
    bridge.handle('get_screensaver_state', () => wellnessBreak(6, { isShowing: false }));
    const result = rejection(client.hideWellness(5));
    await vi.advanceTimersByTimeAsync(2_000);
    const error = await result;
    expect(error).toBeInstanceOf(NativePresentationCommandError);
    const failure = error as NativePresentationCommandError;
    expect(failure.message).toBe(
      'Native presentation command hide_wellness did not reconcile generation 5 (stale_generation)',
    );
    expect(failure.diagnostic.reconcile.outcome).toBe('stale_generation');
    expect(failure.diagnostic).not.toHaveProperty('outcome');
    expect((failure.cause as Error).message).toBe(
      'Native presentation command hide_wellness timed out after 2000ms',
    );
    expect(bridge.callsTo('hide_wellness')).toHaveLength(1);
  });

  it('gives up on a state read slower than 750 ms and ignores its late answer', async () => {
    bridge.fail('present_screensaver', 'window system error');
    const read = bridge.hold('get_screensaver_state');
    const result = rejection(client.presentScreensaver(2));
    await vi.advanceTimersByTimeAsync(750);
    const error = (await result) as NativePresentationCommandError;
    expect(error.diagnostic).toMatchObject({
      timedOut: false,
      commandErrorName: 'string',
      reconcile: { outcome: 'query_timed_out' },
      reconcileErrorName: 'NativePresentationAttemptTimeoutError',
    });
    expect(error.cause).toBe('window system error');
    read.answer(overlayState({ mode: 'preview', isShowing: true, generation: 2, screensaverPresented: true }));
    await bridge.settle();
  });

  it('reports a failed state read as query_failed', async () => {
    bridge.fail('hide_screensaver', 'gone');
    bridge.fail('get_screensaver_state', 'poisoned lock: another task failed inside');
    const error = (await rejection(client.hideScreensaver(1))) as NativePresentationCommandError;
    expect(error.diagnostic.reconcile.outcome).toBe('query_failed');
    expect(error.diagnostic.reconcileErrorName).toBe('string');
  });

  it('takes a refusal as the answer without reading the state', async () => {
    bridge.handle('present_wellness', () => 'stale_generation');
    const answer = await client.presentWellness(3);
    expect(answer).toMatchObject({
      outcome: 'stale_generation',
      nativeOutcome: 'stale_generation',
      reconcile: { attempted: false, outcome: 'not_needed' },
    });
    expect(bridge.callsTo('get_screensaver_state')).toHaveLength(0);
  });

  const retired = { screensaverPetRetired: true };
  const preview = (patch: Partial<ScreensaverState>) =>
    overlayState({ mode: 'preview', generation: 7, ...patch });
  it.each<[ReconciledCommand, ScreensaverState, string | null]>([
    ['present_wellness', wellnessBreak(7, { ...retired, wellnessPresented: true }), 'already_started'],
    ['present_wellness', wellnessBreak(7, { wellnessPresentationStarted: true }), null],
    ['acknowledge_wellness_visible_frame', wellnessBreak(7, { ...retired, wellnessPresented: true }), 'already_acknowledged'],
    ['acknowledge_wellness_visible_frame', wellnessBreak(7, { ...retired, wellnessPresentationStarted: true }), null],
    ['present_screensaver', preview({ isShowing: true, screensaverPresented: true }), 'already_started'],
    ['present_screensaver', wellnessBreak(7, { screensaverPresented: true }), null],
    ['hide_wellness', wellnessBreak(7, { isShowing: false, wellnessPresented: true }), 'already_hidden'],
    ['hide_wellness', wellnessBreak(7, { isShowing: false }), 'already_hidden'],
    ['hide_wellness', wellnessBreak(7, { isShowing: false, ...retired }), null],
    ['hide_wellness', wellnessBreak(7, { wellnessPresented: true }), null],
    ['hide_screensaver', preview({ isShowing: false }), 'already_hidden'],
    ['hide_screensaver', preview({ isShowing: false, ...retired }), null],
  ])('%s against a state read after a failure: %#', async (command, state, inferred) => {
    bridge.fail(command, 'lost');
    bridge.handle('get_screensaver_state', () => state);
    const call = {
      present_wellness: () => client.presentWellness(7),
      acknowledge_wellness_visible_frame: () => client.acknowledgeWellnessVisibleFrame(7),
      present_screensaver: () => client.presentScreensaver(7),
      hide_wellness: () => client.hideWellness(7),
      hide_screensaver: () => client.hideScreensaver(7),
    }[command];
    if (inferred === null) {
      const error = (await rejection(call())) as NativePresentationCommandError;
      expect(error.diagnostic.reconcile.outcome).toBe('not_confirmed');
    } else {
      const answer = await call();
      expect(answer.outcome).toBe(inferred);
      expect(answer.nativeOutcome).toBeNull();
    }
  });
});

describe('unreconciled commands', () => {
  it('pass errors through unchanged and wait without a limit', async () => {
    bridge.fail('release_wellness_presentation', 'stale generation');
    await expect(client.releaseWellnessPresentation(2)).rejects.toBe('stale generation');
    const restore = bridge.hold('restore_pet_after_wellness');
    const restored = client.restorePetAfterWellness(2);
    await vi.advanceTimersByTimeAsync(30_000);
    restore.answer(true);
    await expect(restored).resolves.toBe(true);
    expect(bridge.callsTo('get_screensaver_state')).toHaveLength(0);
  });

  it('sends show_wellness with the departure record', async () => {
    bridge.handle('show_wellness', () => 9);
    const departure = {
      eventId: 'stretch',
      petId: 'p',
      title: 't',
      description: 'd',
      videoPaths: ['/a.mp4'],
    };
    await expect(client.prepareWellness(departure)).resolves.toBe(9);
    expect(bridge.callsTo('show_wellness')).toEqual([departure]);
  });
});
