import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { TEXT_FIELDS } from './flatFields';
import type { DiagnosticBatch } from './outbox';
import { memoryArea } from './testing/memoryArea';

type ClientModule = typeof import('./diagnosticClient');

async function page(search: string) {
  vi.resetModules();
  const client: ClientModule = await import('./diagnosticClient');
  const area = memoryArea();
  const batches: DiagnosticBatch[] = [];
  const target = new EventTarget();
  client.initDiagnosticClient({
    search,
    area,
    target: target as unknown as Window,
    send: async (batch) => {
      batches.push(batch);
      return { status: 200, body: { acceptedIds: batch.events.map((e) => e.id) }, retryAfterMs: null };
    },
  });
  return { client, area, batches, target };
}

const settle = async () => {
  for (let i = 0; i < 10; i += 1) {
    await Promise.resolve();
  }
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.UTC(2026, 0, 10, 12));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('outside the main window', () => {
  it.each(['?pet', '?screensaver', '?ask', '?reminder', '?assistant-tutorial', '?report'])(
    'in %s a diagnostic is recognised and nothing is stored',
    async (search) => {
      const { client, area } = await page(search);
      expect(client.isDiagnosticReady()).toBe(false);
      expect(client.routeDiagnostic('media_playback_diagnostic', { signal: 'x' })).toBe(true);
      expect(client.routeDiagnostic('app_opened', {})).toBe(false);
      await settle();
      expect(area.values.size).toBe(0);
    },
  );
});

describe('in the main window', () => {
  it('uploads once an account is set, and stores the queue until then', async () => {
    const { client, area, batches } = await page('');
    client.routeDiagnostic('pet_window_geometry_diagnostic', { stage: 'x' });
    await settle();
    expect(area.values.get('desktop:diagnostic-outbox:v1')).toContain('pet_window_geometry_diagnostic');
    await client.flushDiagnostics();
    expect(batches).toHaveLength(0);
    client.setDiagnosticAccount('uid-1');
    await settle();
    expect(batches).toHaveLength(1);
    // Raised while signed out: it belongs to no account.
    expect(batches[0].events[0]).toMatchObject({ accountUid: null, anonymous: true });
  });

  it('flushes every 15 minutes, when back online, on page hide and at 200 items', async () => {
    const { client, batches, target } = await page('');
    client.setDiagnosticAccount('uid-1');
    const raise = () => client.routeDiagnostic('pet_window_geometry_diagnostic', { stage: 'x' });

    raise();
    await vi.advanceTimersByTimeAsync(15 * 60_000);
    expect(batches).toHaveLength(1);

    raise();
    target.dispatchEvent(new Event('online'));
    await settle();
    expect(batches).toHaveLength(2);

    raise();
    target.dispatchEvent(new Event('pagehide'));
    await settle();
    expect(batches).toHaveLength(3);

    for (let i = 0; i < 199; i += 1) {
      raise();
    }
    await settle();
    expect(batches).toHaveLength(3);
    raise();
    await settle();
    expect(batches).toHaveLength(4);
    expect(batches[3].events).toHaveLength(200);
  });

  it('records held fault summaries under the account they were seen with', async () => {
    const { client, batches } = await page('');
    client.setDiagnosticAccount('uid-1');
    const stall = { signal: 'active_stalled', reason_code: 'no_frames', pet_id: 'p1' };
    client.routeDiagnostic('media_playback_diagnostic', stall);
    client.routeDiagnostic('media_playback_diagnostic', stall);
    client.setDiagnosticAccount('uid-2');
    await settle();
    client.setDiagnosticAccount('uid-1');
    await settle();
    const events = batches.flatMap((b) => b.events);
    const summary = events.find((e) => e.properties.diagnostic_fault_summary === true);
    expect(summary?.accountUid).toBe('uid-1');
    expect(summary?.properties.summary_close_reason).toBe('flush');
  });
});

describe('without an intake', () => {
  // About 14 KiB of known fields: some seventy of these fill the outbox's 1 MiB.
  const LARGE = Object.fromEntries(
    TEXT_FIELDS.filter((name) => !/error|failure|_id$/.test(name))
      .slice(0, 70)
      .map((name) => [name, 'x'.repeat(200)]),
  );

  it('keeps a bounded outbox, never uploads, and says so once', async () => {
    vi.resetModules();
    const client: ClientModule = await import('./diagnosticClient');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const fetch = vi.spyOn(globalThis, 'fetch');
    const area = memoryArea();
    try {
      client.initDiagnosticClient({ search: '', area, intakeBaseUrl: null });
      client.initDiagnosticClient({ search: '', area, intakeBaseUrl: null });
      client.setDiagnosticAccount('uid-1');
      for (let i = 0; i < 100; i += 1) {
        client.routeDiagnostic('pet_window_geometry_diagnostic', LARGE);
      }
      await client.flushDiagnostics();
      await vi.advanceTimersByTimeAsync(15 * 60_000);

      const outbox = client.diagnosticOutbox()!;
      expect(outbox.size).toBeGreaterThan(0);
      expect(outbox.dropped).toBeGreaterThan(0);
      expect(outbox.size + outbox.dropped).toBe(100);
      const stored = area.values.get('desktop:diagnostic-outbox:v1') ?? '';
      expect(new TextEncoder().encode(stored).length).toBeLessThanOrEqual(1_048_576 + 100);
      // Nothing was sent, so nothing was tried.
      expect(outbox.items().every((item) => item.attempts === 0)).toBe(true);
      expect(fetch).not.toHaveBeenCalled();
      const notes = warn.mock.calls.filter(([text]) => String(text).includes('no intake'));
      expect(notes).toHaveLength(1);
    } finally {
      warn.mockRestore();
      fetch.mockRestore();
    }
  });
});
