import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { linkWindows } from '../testing/linkedWindows';

type Relay = typeof import('./mainWindowRelay');
type Relays = typeof import('./windowAnalyticsRelays');
type Superpower = typeof import('./superpower');

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function openMain(links: ReturnType<typeof linkWindows>, recorded: [string, unknown][]) {
  return links.open('main', async () => {
    const relays: Relays = await import('./windowAnalyticsRelays');
    const handlers = relays.relayHandlers((name, properties) => recorded.push([name, properties]));
    const { listen } = await import('../bridge');
    for (const relay of handlers) {
      await listen(relay.event, ({ payload }) => relay.handle(payload));
    }
    return relays;
  });
}

describe('the pet display relay', () => {
  it('says hello every 250 ms until the main window answers, then sends what it held', async () => {
    const links = linkWindows();
    const pet = await links.open('pet', async () => (await import('./mainWindowRelay')) as Relay);
    const relay = pet.page.createMainWindowRelay(pet.page.PET_DISPLAY_RELAY);
    relay.send({ kind: 'checkpoint', attempt_id: 'a1', pet_id: 'p1', stage: 'decode', status: 'failed' });
    await links.settle();
    await vi.advanceTimersByTimeAsync(500);
    const hellos = () => links.sent.filter((e) => e.event === 'pet-display://analytics-hello').length;
    expect(hellos()).toBe(3);
    expect(relay.ready).toBe(false);

    const recorded: [string, unknown][] = [];
    await openMain(links, recorded);
    await vi.advanceTimersByTimeAsync(250);
    await links.settle();
    expect(relay.ready).toBe(true);
    expect(recorded).toEqual([
      ['pet_display_checkpoint', { attempt_id: 'a1', pet_id: 'p1', stage: 'decode', status: 'failed' }],
    ]);
    const sentHellos = hellos();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(hellos()).toBe(sentHellos);

    relay.send({ kind: 'attempt-finished', attempt_id: 'a1', pet_id: 'p1', outcome: 'visible_expected' });
    await links.settle();
    expect(recorded.at(-1)?.[0]).toBe('pet_display_attempt_finished');
  });
});

describe('the playback relay', () => {
  it('sends anyway after 2 s without a ready', async () => {
    const links = linkWindows();
    const screensaver = await links.open('screensaver', async () => (await import('./mainWindowRelay')) as Relay);
    const relay = screensaver.page.createMainWindowRelay(screensaver.page.PLAYBACK_DIAGNOSTIC_RELAY);
    relay.send({ kind: 'playback-diagnostic', signal: 'active_stalled' });
    await links.settle();
    await vi.advanceTimersByTimeAsync(1_999);
    expect(links.sent.some((e) => e.event === 'playback://diagnostic')).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(links.sent.filter((e) => e.event === 'playback://diagnostic')).toHaveLength(1);
  });

  it('is answered ready in the pet and the screensaver windows', async () => {
    const links = linkWindows();
    await openMain(links, []);
    const pet = await links.open('pet', async () => (await import('../bridge')));
    await pet.page.emitTo('main', 'playback://diagnostic-hello');
    await links.settle();
    expect(links.sent.filter((e) => e.event === 'playback://diagnostic-ready').map((e) => e.target)).toEqual([
      'pet',
      'screensaver',
    ]);
  });
});

describe('payload checks in the main window', () => {
  it.each([
    ['wellness://analytics', { kind: 'bubble-view', petId: 'p1', bubbleDurationMs: 4000 }, ['wellness_bubble_view', { pet_id: 'p1', bubble_duration_ms: 4000 }]],
    ['wellness://analytics', { kind: 'bubble-pop' }, null],
    ['wellness://analytics', { kind: 'exit', pet_id: 'p1' }, null],
    ['pet-display://analytics', { kind: 'checkpoint', attempt_id: '', pet_id: 'p1' }, null],
    ['invite://analytics', { kind: 'first-visible', petId: 'p1', timestamp: 5 }, ['invite_first_visible', { timestamp: 5 }]],
    ['invite://analytics', { kind: 'first-visible', petId: 'p1', timestamp: 0 }, null],
    ['skills://interaction-diagnostic', { stage: 'x' }, null],
  ])('%s %o records %o', async (event, payload, expected) => {
    const links = linkWindows();
    const recorded: [string, unknown][] = [];
    await openMain(links, recorded);
    const pet = await links.open('pet', async () => (await import('../bridge')));
    await pet.page.emitTo('main', event, payload);
    await links.settle();
    expect(recorded).toEqual(expected === null ? [] : [expected]);
  });

  it('records an invited pet once', async () => {
    const links = linkWindows();
    const recorded: [string, unknown][] = [];
    await openMain(links, recorded);
    const pet = await links.open('pet', async () => (await import('../bridge')));
    for (const timestamp of [5, 6]) {
      await pet.page.emitTo('main', 'invite://analytics', { kind: 'first-visible', petId: 'p1', timestamp });
    }
    await links.settle();
    expect(recorded).toHaveLength(1);
  });
});

describe('superpower events from the Ask window', () => {
  it.each([
    ['click_pet', 1],
    ['keyboard', 0],
  ])('"ask_start" with method %s reaches the SDK through the main window %i time(s)', async (method, count) => {
    const links = linkWindows();
    const main = await links.open('main', async () => {
      const analytics = await import('./pageAnalytics');
      const superpower: Superpower = await import('./superpower');
      const track = vi.spyOn(analytics, 'track');
      return { superpower, track };
    });
    await main.page.superpower.installSuperpowerAnalyticsBridge();
    const ask = await links.open('ask', async () => (await import('./superpower')) as Superpower);
    ask.page.trackSuperpower('ask_start', { method }, '?ask');
    await links.settle();
    expect(links.sent.filter((e) => e.event === 'superpower://analytics')).toHaveLength(1);
    expect(main.page.track.mock.calls.filter(([name]) => name === 'ask_start')).toHaveLength(count);
  });
});
