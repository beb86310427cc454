import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../diagnostics/testing/memoryArea';
import { AnalyticsClient, type DiagnosticsPort } from './analyticsClient';
import { AnalyticsContextSource } from './context';
import { fakeSdk } from './testing/fakeSdk';

const KEY = '0123456789abcdef0123456789abcdef';
const LOADED_AT = Date.UTC(2026, 0, 10, 12);

function setup({ apiKey = KEY as string | null, version = '3.2.0' as unknown, status = 200 } = {}) {
  const fake = fakeSdk(status);
  const routed: [string, Record<string, unknown>][] = [];
  const diagnosticNames = new Set(['wellness_bubble_view', 'pet_display_checkpoint', 'pet_asset_cache_failed', 'pet_asset_preparation_finished']);
  const diagnostics: DiagnosticsPort & { accounts: (string | null)[]; flushes: number } = {
    accounts: [],
    flushes: 0,
    init: vi.fn(),
    route: (name, properties) => {
      if (!diagnosticNames.has(name)) {
        return false;
      }
      routed.push([name, { ...properties }]);
      return true;
    },
    setAccount(uid) {
      this.accounts.push(uid);
    },
    async flush() {
      this.flushes += 1;
    },
  };
  const loadSdk = vi.fn(async () => fake.sdk);
  const client = new AnalyticsClient({
    apiKey: apiKey ?? undefined,
    loadSdk,
    appVersion: async () => version,
    context: new AnalyticsContextSource({
      pageLoadedAt: LOADED_AT,
      sessionId: 'page-session',
      userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
    }),
    diagnostics,
    area: memoryArea(),
    random: () => 0.5,
  });
  return { client, ...fake, routed, diagnostics, loadSdk };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(LOADED_AT + 1_000);
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('starting', () => {
  it('without a key starts no SDK, says so once, and drops events', async () => {
    const t = setup({ apiKey: null });
    await t.client.init();
    await t.client.init();
    expect(t.loadSdk).not.toHaveBeenCalled();
    expect(t.diagnostics.init).toHaveBeenCalledTimes(1);
    const startLines = vi.mocked(console.info).mock.calls.filter(([line]) => String(line).includes('no analytics key'));
    expect(startLines).toHaveLength(1);
    t.client.track('app_opened', {});
    expect(t.client.isReady()).toBe(false);
    expect(t.sent).toHaveLength(0);
  });

  it('initialises the SDK with the key and the context plugin', async () => {
    const t = setup();
    await t.client.init();
    expect(t.state.initKey).toBe(KEY);
    expect(t.plugins.map((p) => [p.name, p.type])).toEqual([['desktop-analytics-context', 'before']]);
    expect(t.client.isReady()).toBe(true);
  });
});

describe('routing', () => {
  it('sends wellness events only to the diagnostics', async () => {
    const t = setup();
    await t.client.init();
    t.client.track('wellness_bubble_view', { pet_id: 'p1' });
    expect(t.sent).toHaveLength(0);
    expect(t.routed.map(([name]) => name)).toEqual(['wellness_bubble_view']);
    expect(t.routed[0][1]).toMatchObject({ pet_id: 'p1', app_session_id: 'page-session', app_platform: 'linux' });
  });

  it('sends "sign_in_attempt_finished" as the user, without the uid property', async () => {
    const t = setup();
    await t.client.init();
    t.client.track('sign_in_attempt_finished', { attempt_id: 'a1', uid: 'uid-9', outcome: 'signed_in' });
    await vi.runOnlyPendingTimersAsync();
    expect(t.sent[0].options).toEqual({ user_id: 'uid-9', insert_id: 'sign_in_attempt_finished:a1' });
    expect(t.sent[0].properties).not.toHaveProperty('uid');
  });

  it('sends "registration_completed" for its user with a stable insert id', async () => {
    const t = setup();
    await t.client.init();
    t.client.track('registration_completed', { user_id: 'uid-3', provider: 'google' });
    await vi.runOnlyPendingTimersAsync();
    expect(t.sent[0].options).toEqual({ user_id: 'uid-3', insert_id: 'registration_completed:uid-3' });
  });

  it('uploads a repeated display failure once and the next visible result once', async () => {
    const t = setup();
    await t.client.init();
    const result = (outcome: string, completed_at_ms: number) => ({
      pet_id: 'p1', attempt_id: `a${completed_at_ms}`, outcome, reason_code: 'decode', completed_at_ms,
    });
    t.client.track('pet_display_attempt_finished', result('failed', 1));
    t.client.track('pet_display_attempt_finished', result('failed', 2));
    t.client.track('pet_display_attempt_finished', result('visible_expected', 3));
    t.client.track('pet_display_attempt_finished', result('visible_expected', 4));
    await vi.runOnlyPendingTimersAsync();
    const uploads = t.sent.filter((e) => e.event === 'pet_display_attempt_finished');
    expect(uploads.map((e) => e.properties.outcome)).toEqual(['failed', 'visible_expected']);
  });

  it('lets failing checkpoints end in the diagnostics through the volume stages, once per kind', async () => {
    const t = setup();
    await t.client.init();
    for (let i = 0; i < 3; i += 1) {
      t.client.track('pet_display_checkpoint', { pet_id: 'p1', attempt_id: 'a1', stage: 'decode', status: 'failed' });
    }
    expect(t.sent.filter((e) => e.event === 'pet_display_checkpoint')).toHaveLength(0);
    expect(t.routed.map(([name, p]) => [name, p.aggregation_phase])).toEqual([
      ['pet_display_checkpoint', 'first_observation'],
    ]);
  });

  it('hands a failed asset preparation\'s summary to the diagnostics, never to the SDK', async () => {
    const t = setup();
    await t.client.init();
    const operation = { operation_id: 'op-1', pet_id: 'p1', slot: '05-sit-front', version: 2, kind: 'pose_image' };
    t.client.track('pet_asset_preparation_progress', { ...operation, stage: 'download', status: 'started' });
    t.client.track('pet_asset_cache_failed', { ...operation, failure_stage: 'download', error_code: 'http' });
    await vi.runOnlyPendingTimersAsync();
    expect(t.sent.filter((e) => e.event.startsWith('pet_asset_'))).toEqual([]);
    expect(t.routed.map(([name, p]) => [name, p.status, p.aggregation_phase])).toEqual([
      ['pet_asset_preparation_finished', 'failed', 'first_failure'],
    ]);
  });

  it('drops display steps while analytics is off', () => {
    const t = setup();
    t.client.track('pet_display_checkpoint', { pet_id: 'p1', stage: 'decode', status: 'failed' });
    t.client.track('pet_asset_preparation_progress', { operation_id: 'op', stage: 'download', status: 'started' });
    expect(t.routed).toHaveLength(0);
  });
});

describe('the analytics context', () => {
  it.each([
    ['before the page loaded', LOADED_AT - 1, 'unknown', 'unknown'],
    ['after, with the version reported', LOADED_AT + 5, '3.2.0', 'page-session'],
  ])('an event %s', async (_label, time, version, session) => {
    const t = setup();
    await t.client.init();
    await vi.runOnlyPendingTimersAsync();
    await t.sdk.track('update_click', {}, { time });
    expect(t.sent[0].properties).toMatchObject({ app_version: version, app_session_id: session, app_platform: 'linux' });
    expect(t.sent[0].appVersion).toBe(version);
  });

  it('uses the build version while the reported one is unknown or malformed', async () => {
    const t = setup({ version: 'v3' });
    await t.client.init();
    t.client.track('update_click', {});
    await vi.runOnlyPendingTimersAsync();
    expect(t.sent[0].properties.app_version).toBe('3.1.1');
  });

  it('lets the event\'s own properties win', async () => {
    const t = setup();
    await t.client.init();
    t.client.track('update_click', { app_version: '9.9.9' });
    await vi.runOnlyPendingTimersAsync();
    expect(t.sent[0].properties.app_version).toBe('9.9.9');
    expect(t.sent[0].appVersion).toBe('9.9.9');
  });
});

describe('heartbeat samples', () => {
  const sample = {
    durationSeconds: 60,
    reason: 'interval',
    sequence: 7,
    usageSessionId: 'usage-1',
    capturedAtMs: LOADED_AT + 500,
  };

  it('carry the statistic date only when the sample has one, and one insert id per sample', async () => {
    const t = setup();
    await t.client.init();
    expect(await t.client.trackNativeAppHeartbeatSample(sample)).toBe(true);
    expect(await t.client.trackNativeAppHeartbeatSample({ ...sample, statisticDate: '2026-01-09' })).toBe(true);
    expect(t.sent[0].properties).not.toHaveProperty('statistic_date');
    expect(t.sent[1].properties.statistic_date).toBe('2026-01-09');
    expect(t.sent.map((e) => e.options)).toEqual([
      { insert_id: 'usage-1:7', session_id: -1, time: LOADED_AT + 500 },
      { insert_id: 'usage-1:7', session_id: -1, time: LOADED_AT + 500 },
    ]);
  });

  it('answer false when the service refuses or analytics is off', async () => {
    const refused = setup({ status: 500 });
    await refused.client.init();
    expect(await refused.client.trackNativeAppHeartbeatSample(sample)).toBe(false);
    expect(await setup().client.trackNativeAppHeartbeatSample(sample)).toBe(false);
  });

  it('go out as the sample\'s user, else the current one', async () => {
    const t = setup();
    await t.client.init();
    t.client.identify('uid-1');
    await t.client.trackNativeAppHeartbeatSample({ ...sample, userId: 'uid-0' });
    await t.client.trackNativeAppHeartbeatSample(sample);
    expect(t.sent.map((e) => e.options?.user_id)).toEqual(['uid-0', 'uid-1']);
  });

  it('send a batch without a user under no user, not the current one', async () => {
    const t = setup();
    await t.client.init();
    t.client.identify('uid-1');
    await t.client.trackNativeAppHeartbeatSample({ ...sample, userId: null, statisticDate: '2026-01-09' });
    expect(t.sent[0].options).toEqual({ insert_id: 'usage-1:7', session_id: -1, time: LOADED_AT + 500 });
  });
});

describe('identity and flush', () => {
  it('follows the session into the diagnostics and the SDK', async () => {
    const t = setup();
    await t.client.init();
    t.client.identify('uid-1');
    expect(t.client.userId()).toBe('uid-1');
    t.client.identify(null);
    expect(t.client.userId()).toBeNull();
    expect(t.diagnostics.accounts).toEqual(['uid-1', null]);
  });

  it('flushes the diagnostics even when analytics is off', async () => {
    const off = setup({ apiKey: null });
    await off.client.flush();
    expect(off.diagnostics.flushes).toBe(1);
    const on = setup();
    await on.client.init();
    await on.client.flush();
    expect([on.diagnostics.flushes, on.state.flushes]).toEqual([1, 1]);
  });
});
