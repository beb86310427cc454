import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../bridge';
import { reportPetPlaybackDiagnostic, resetPlaybackDiagnosticRelay } from './playbackDiagnostic';

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createFakeBridge({ label: 'screensaver' });
});

afterEach(() => {
  resetPlaybackDiagnosticRelay();
  bridge.uninstall();
  vi.useRealTimers();
});

describe('pet playback diagnostics', () => {
  it.each([
    ['a camelCase field', { clipName: 'x' }],
    ['a nested record', { clip: { slot: 'x' } }],
    ['a number that is not finite', { elapsed_ms: Number.NaN }],
    ['a kind of its own', { kind: 'other' }],
    ['no field', {}],
  ])('refuses %s', (_, record) => {
    expect(() => reportPetPlaybackDiagnostic(record as never)).toThrow();
  });

  it('sends a record to the main window through the playback relay once it answers', async () => {
    reportPetPlaybackDiagnostic({ stage: 'sequence_failed', reason: 'media error', generation: 3 });
    await vi.advanceTimersByTimeAsync(2_000);
    expect(bridge.emitted.filter((record) => record.event === 'playback://diagnostic')).toEqual([
      {
        event: 'playback://diagnostic',
        payload: { kind: 'playback-diagnostic', stage: 'sequence_failed', reason: 'media error', generation: 3 },
        target: 'main',
      },
    ]);
  });
});
