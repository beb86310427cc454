import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, invoke } from '../../frame/bridge';
import { createPresentationClient } from '../presentationClient';
import { wellnessBreak } from '../testing/overlayState';
import { createRestoreController, type RestoreController } from './restoreController';

let bridge: FakeBridge;
let controller: RestoreController;
const RETURN = 'wellness-pet:3:return';

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createFakeBridge({ label: 'pet' });
  controller = createRestoreController(createPresentationClient(), invoke);
  controller.begin(RETURN, 8);
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

describe('the restore controller', () => {
  it('confirms a restore that answers true and forgets the transition', async () => {
    bridge.handle('restore_pet_after_wellness', () => true);
    expect(controller.needsRestore(RETURN)).toBe(true);
    await expect(controller.request(RETURN)).resolves.toBe(true);
    expect(controller.needsRestore(RETURN)).toBe(false);
    expect(bridge.callsTo('get_screensaver_state')).toHaveLength(0);
  });

  it.each([
    ['the return already done', wellnessBreak(8, { isShowing: false }), true],
    ['another generation', wellnessBreak(9, { isShowing: false }), false],
    ['not a wellness break', wellnessBreak(8, { mode: 'preview', isShowing: false }), false],
  ])('answers false, then reads the state showing %s', async (_, state, restored) => {
    bridge.handle('restore_pet_after_wellness', () => false);
    bridge.handle('get_screensaver_state', () => state);
    await expect(controller.request(RETURN)).resolves.toBe(restored);
  });

  it('fails when the break is still up after the restore timed out', async () => {
    bridge.hold('restore_pet_after_wellness');
    bridge.handle('get_screensaver_state', () => wellnessBreak(8, { wellnessPresented: true }));
    const request = controller.request(RETURN).catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(1_500);
    await expect(request).resolves.toBe('Wellness Return native restore remained pending after timeout');
  });

  it('fails when the state read takes longer than its limit', async () => {
    bridge.handle('restore_pet_after_wellness', () => false);
    bridge.hold('get_screensaver_state');
    const request = controller.request(RETURN).catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(request).resolves.toBe('Wellness Return native restore state query timed out');
  });

  it('shares one request per transition and refuses another transition', async () => {
    const held = bridge.hold('restore_pet_after_wellness');
    const first = controller.request(RETURN);
    const second = controller.request(RETURN);
    expect(second).toBe(first);
    await expect(controller.request('wellness-pet:4:return')).resolves.toBe(false);
    await vi.waitFor(() => expect(held.waiting).toBe(1));
    held.answer(true);
    await expect(first).resolves.toBe(true);
    expect(bridge.callsTo('restore_pet_after_wellness')).toHaveLength(1);
  });
});
