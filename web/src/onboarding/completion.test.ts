// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { completeOnboardingIfEligible, signOutAfterCompletion } from './completion';

const result = { accountUid: 'u1', settings: { onboardingEligible: false }, userPetCache: null };

describe('onboarding completion', () => {
  let bridge: FakeBridge;
  let order: string[];

  beforeEach(() => {
    bridge = createFakeBridge();
    order = [];
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  const steps = (eligible: boolean) => ({
    eligible: () => eligible,
    apply: vi.fn(() => void order.push('apply')),
    setSigningOut: () => void order.push('signing out'),
    signOutAccount: async () => void order.push('sign out'),
  });

  it('completes and applies the answer only while eligible', async () => {
    bridge.handle('complete_onboarding', () => result);
    const eligible = steps(true);
    await completeOnboardingIfEligible(eligible);
    expect(eligible.apply).toHaveBeenCalledWith(result);
    await completeOnboardingIfEligible(steps(false));
    expect(bridge.callsTo('complete_onboarding')).toHaveLength(1);
  });

  it('passes a failure on, logged', async () => {
    bridge.fail('complete_onboarding', 'disk full');
    await expect(completeOnboardingIfEligible(steps(true))).rejects.toBeDefined();
    expect(console.warn).toHaveBeenCalledWith(
      '[onboarding] failed to persist completion',
      expect.anything(),
    );
  });

  it('sets the flag, completes, then signs out even when completion fails', async () => {
    bridge.handle('complete_onboarding', () => {
      order.push('complete');
      return result;
    });
    await signOutAfterCompletion(steps(true));
    expect(order).toEqual(['signing out', 'complete', 'apply', 'sign out']);

    order = [];
    bridge.fail('complete_onboarding', 'disk full');
    await signOutAfterCompletion(steps(true));
    expect(order).toEqual(['signing out', 'sign out']);
    expect(console.warn).toHaveBeenCalledWith(
      '[onboarding] failed to persist completion before sign-out',
      expect.anything(),
    );
  });
});
