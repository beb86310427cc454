import { z } from 'zod';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { listen } from './events';
import { createFakeBridge, type FakeBridge } from './fakeBridge';
import { checkedHandler, checkPayload } from './payloadCheck';

// The Ask window's presentation event: exactly these keys.
const askPresented = z.strictObject({
  presentationId: z.number().int().min(1),
  version: z.literal(1),
});

describe('payload checks', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge({ label: 'ask' });
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it.each<[string, boolean, unknown]>([
    ['the exact record', true, { presentationId: 3, version: 1 }],
    ['one extra key', false, { presentationId: 3, version: 1, petId: 'p1' }],
    ['a missing key', false, { presentationId: 3 }],
    ['another version', false, { presentationId: 3, version: 2 }],
    ['a presentation id of 0', false, { presentationId: 0, version: 1 }],
    ['no payload', false, null],
  ])('%s is accepted: %s', async (_, accepted, payload) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const acted = vi.fn();
    await listen(
      'ask://presented',
      checkedHandler(askPresented, acted, '[ask] ignored invalid presented payload'),
    );

    expect(() => bridge.deliver('ask://presented', payload)).not.toThrow();

    expect(acted.mock.calls.map(([value]) => value)).toEqual(accepted ? [payload] : []);
    expect(warn.mock.calls).toEqual(accepted ? [] : [['[ask] ignored invalid presented payload']]);
  });

  it('drops silently when the owner names no warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(checkPayload(askPresented, { presentationId: 1, version: 1, extra: true })).toBe(
      undefined,
    );
    expect(warn).not.toHaveBeenCalled();
  });
});
