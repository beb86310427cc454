// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../../frame/bridge';
import { cardReminder, IDS, presentation, tutorialPresentation } from './cardFixture';
import { DELIVERY_CHANGED_EVENT } from './presentation';
import { ReminderCard } from './reminderCard';

const COMMIT = 'commit_reminder_delivery_action';
const REFRESH = 'refresh_reminder_delivery_presentation';

let bridge: FakeBridge;
let card: ReminderCard;
let reduced = false;

async function mount(first: unknown = null): Promise<void> {
  bridge.handle('get_reminder_delivery_presentation', () => first);
  // The native side keeps answering the same card until it is answered.
  bridge.handle(REFRESH, () => first);
  card = new ReminderCard({
    reducedMotion: () => reduced,
    preparation: { preloadVideo: async () => {}, loadFonts: async () => {} },
  });
  await card.start();
  await bridge.settle();
}

function analytics(): unknown[] {
  return bridge.emitted
    .filter((e) => e.event === 'superpower://analytics' && e.target === 'main')
    .map((e) => e.payload);
}

function toMain(event: string): unknown[] {
  return bridge.emitted.filter((e) => e.event === event && e.target === 'main').map((e) => e.payload);
}

async function run(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  // Frames every 16 ms on the fake clock (the test page draws none of its own).
  vi.stubGlobal('requestAnimationFrame', (step: FrameRequestCallback) =>
    setTimeout(() => step(Date.now()), 16),
  );
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => clearTimeout(handle));
  vi.setSystemTime(new Date('2026-12-17T10:00:00.000Z'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  reduced = false;
  bridge = createFakeBridge({ label: 'reminder' });
  bridge.handle('get_assistant_tutorial', () => null);
});

afterEach(() => {
  card.stop();
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the card\'s actions', () => {
  it('answers Okay on two members with one commit of two acknowledgements in card order', async () => {
    await mount(presentation());
    bridge.handle(COMMIT, () => {
      bridge.handle(REFRESH, () => null);
      return null;
    });
    const done = card.act('ok');
    await bridge.settle();
    const commits = bridge.callsTo(COMMIT);
    expect(commits).toHaveLength(1);
    expect(commits[0]).toMatchObject({ accountId: 'acct', accountEpoch: 1, deferWindowRefresh: true });
    expect(commits[0].operations).toEqual([
      expect.objectContaining({ reminderId: IDS.a, kind: 'acknowledge', baseScheduleGeneration: 1,
        actor: { kind: 'user', actorRef: null } }),
      expect.objectContaining({ reminderId: IDS.b, kind: 'acknowledge' }),
    ]);
    const ids = commits[0].operations.map((o: { operationId: string }) => o.operationId);
    expect(new Set(ids).size).toBe(2);
    expect(card.snapshot().motion).toBe('exit');
    expect(toMain('reminder://action-recorded')).toEqual([]);
    await run(500);
    await done;
    expect(toMain('reminder://action-recorded')).toEqual([
      { action: 'ok', memberCount: 2, tutorial: false },
    ]);
    expect(toMain('reminder://sync-requested')).toHaveLength(1);
    expect(analytics()).toContainEqual({ event: 'reminder_clear', properties: { method: 'ok' } });
    // The release refresh answered null: the card is gone.
    expect(card.snapshot().presentation).toBeNull();
  });

  it('snoozes every member to five minutes later, written in UTC with milliseconds', async () => {
    await mount(presentation());
    bridge.handle(COMMIT, () => null);
    const done = card.act('snooze');
    await run(500);
    await done;
    const ops = bridge.callsTo(COMMIT)[0].operations;
    expect(ops.map((o: { kind: string; triggerAt: string }) => [o.kind, o.triggerAt])).toEqual([
      ['snooze', '2026-12-17T10:05:00.000Z'],
      ['snooze', '2026-12-17T10:05:00.000Z'],
    ]);
    expect(analytics()).toContainEqual({ event: 'reminder_clear', properties: { method: 'later' } });
  });

  it('retries a failing commit after 250, 1000 and then every 5000 ms', async () => {
    await mount(presentation());
    let failures = 4;
    bridge.handle(COMMIT, () => {
      if (failures-- > 0) {
        throw 'disk full';
      }
      return null;
    });
    void card.act('ok');
    await bridge.settle();
    const commits = () => bridge.callsTo(COMMIT).length;
    expect(commits()).toBe(1);
    await run(249);
    expect(commits()).toBe(1);
    await run(1);
    expect(commits()).toBe(2);
    await run(999);
    expect(commits()).toBe(2);
    await run(1);
    expect(commits()).toBe(3);
    await run(5000);
    expect(commits()).toBe(4);
    await run(4999);
    expect(commits()).toBe(4);
    await run(1);
    expect(commits()).toBe(5);
    expect(card.snapshot().motion).toBe('exit');
    // No polling while the action runs.
    expect(bridge.callsTo(REFRESH)).toHaveLength(0);
  });

  it('stops retrying when a new group replaces the card, and counts the old one as covered', async () => {
    await mount(presentation());
    bridge.handle(COMMIT, () => {
      throw 'busy';
    });
    void card.act('ok');
    await bridge.settle();
    bridge.deliver(DELIVERY_CHANGED_EVENT, presentation({
      reminders: [cardReminder(IDS.c, 'Call mum', '2026-12-17T10:01:00.000Z')],
    }));
    await run(60_000);
    expect(bridge.callsTo(COMMIT)).toHaveLength(1);
    expect(analytics()).toContainEqual({ event: 'reminder_clear', properties: { method: 'cover' } });
    expect(analytics()).toContainEqual({ event: 'reminder_event_show', properties: { event_number: 1 } });
    expect(card.snapshot().motion).toBe('enter');
  });

  it('ends quietly on a stale group and lets the next presentation decide', async () => {
    await mount(presentation());
    bridge.handle(COMMIT, () => {
      throw 'reminder delivery group is stale';
    });
    await card.act('ok');
    await run(10_000);
    expect(bridge.callsTo(COMMIT)).toHaveLength(1);
    expect(card.snapshot().motion).toBe('enter');
    expect(analytics()).not.toContainEqual(expect.objectContaining({ event: 'reminder_clear' }));
    expect(toMain('reminder://action-recorded')).toEqual([]);
  });

  it('acknowledges the card when its deadline passes', async () => {
    await mount(presentation({ autoDismissAtMs: Date.now() + 30_000 }));
    bridge.handle(COMMIT, () => null);
    await run(29_999);
    expect(bridge.callsTo(COMMIT)).toHaveLength(0);
    await run(1000);
    const ops = bridge.callsTo(COMMIT)[0].operations;
    expect(ops.map((o: { kind: string }) => o.kind)).toEqual(['acknowledge', 'acknowledge']);
    expect(analytics()).toContainEqual({ event: 'reminder_clear', properties: { method: 'delay' } });
    expect(toMain('reminder://action-recorded')).toEqual([
      { action: 'auto_dismiss', memberCount: 2, tutorial: false },
    ]);
  });

  it('with reduced motion releases the window without the exit wait', async () => {
    reduced = true;
    await mount(presentation());
    bridge.handle(COMMIT, () => null);
    const done = card.act('ok');
    await run(0);
    await done;
    expect(toMain('reminder://action-recorded')).toHaveLength(1);
  });
});

describe('the presentations the card takes', () => {
  it('applies no invalid payload', async () => {
    const good = presentation();
    await mount(good);
    const bad: unknown[] = [
      { ...good, extra: 1 },
      { ...good, accountId: '' },
      { ...good, accountEpoch: -1 },
      { ...good, autoDismissAtMs: 0 },
      { ...good, tutorialId: 'not-a-uuid' },
      { ...good, petArtwork: { kind: 'image', key: 'k', source: 's', isLocal: true } },
      { ...good, petArtwork: { kind: 'video', key: 'k', source: 's', isLocal: true, x: 1 } },
      { ...good, reminders: [{ ...good.reminders[0], acknowledgedScheduleGeneration: 2 }] },
      { ...good, reminders: [{ ...good.reminders[0], surprise: true }] },
      'null',
    ];
    for (const payload of bad) {
      bridge.deliver(DELIVERY_CHANGED_EVENT, payload);
      expect(card.snapshot().presentation).toEqual(good);
    }
  });

  it('drops a first answer that an event overtook', async () => {
    const held = bridge.hold('get_reminder_delivery_presentation');
    card = new ReminderCard({ reducedMotion: () => false });
    const started = card.start();
    await bridge.settle();
    const newer = presentation({ reminders: [cardReminder(IDS.c, 'Newer')] });
    bridge.deliver(DELIVERY_CHANGED_EVENT, newer);
    held.answer(presentation());
    await started;
    expect(card.snapshot().presentation).toEqual(newer);
  });

  it('polls every second and shows what the native side answers', async () => {
    await mount(null);
    const due = presentation();
    bridge.handle(REFRESH, () => due);
    await run(999);
    expect(card.snapshot().presentation).toBeNull();
    await run(1);
    expect(card.snapshot().presentation).toEqual(due);
    expect(analytics()).toEqual([{ event: 'reminder_event_show', properties: { event_number: 2 } }]);
    await run(1000);
    expect(analytics()).toHaveLength(1); // the same card is not shown twice
  });
});

describe('the practice card of the Assistant Tutorial', () => {
  const snapshot = (step: string) => ({
    version: 1,
    runEpoch: 1,
    runId: IDS.run,
    step,
    target: {
      accountId: 'acct', petId: 'p', petName: 'Momo', petPronoun: 'she', sittingImage: 's',
      frontImage: 'f', lowerLeftImage: 'l', sittingVideo: 's.webm', frontVideo: 'f.webm',
      lowerLeftVideo: 'l.webm',
    },
  });

  it('acknowledges, slides out and leaves the reminder step', async () => {
    await mount(tutorialPresentation());
    bridge.handle('acknowledge_reminder_tutorial', () => null);
    bridge.handle('finish_assistant_tutorial_reminder_exit', () => true);
    await run(5000);
    expect(bridge.callsTo(COMMIT)).toHaveLength(0); // no auto-dismiss on the practice card
    void card.act('snooze'); // not offered on the practice card
    await bridge.settle();
    expect(bridge.calls.map((c) => c.name)).not.toContain('acknowledge_reminder_tutorial');
    const done = card.act('ok');
    await bridge.settle();
    expect(bridge.callsTo('acknowledge_reminder_tutorial')).toEqual([
      { deferWindowRefresh: true, tutorialId: IDS.run },
    ]);
    expect(analytics()).toEqual([{ event: 'superpower_tutorial_reminder_ok', properties: {} }]);
    expect(card.snapshot().motion).toBe('exit');
    card.animationEnded('reminder-delivery-exit');
    await done;
    expect(bridge.callsTo('finish_assistant_tutorial_reminder_exit')).toEqual([{ tutorialId: IDS.run }]);
    expect(toMain('reminder://action-recorded')).toEqual([{ action: 'ok', memberCount: 1, tutorial: true }]);
  });

  it('interrupts the run when the exit animation does not end within 2 s', async () => {
    await mount(tutorialPresentation());
    bridge.handle('acknowledge_reminder_tutorial', () => null);
    bridge.handle('get_assistant_tutorial', () => snapshot('reminder'));
    bridge.handle('assistant_tutorial_action', () => true);
    void card.act('ok');
    await run(1999);
    expect(bridge.callsTo('assistant_tutorial_action')).toHaveLength(0);
    await run(1);
    expect(bridge.callsTo('assistant_tutorial_action')).toEqual([
      { runId: IDS.run, step: 'reminder', action: 'interrupted' },
    ]);
    expect(bridge.callsTo('finish_assistant_tutorial_reminder_exit')).toHaveLength(0);
  });

  it('tries a tutorial command three times, then interrupts; "no longer active" ends quietly', async () => {
    for (const [error, calls, interrupted] of [
      ['io error', 3, true],
      ['Reminder Tutorial is no longer active', 1, false],
    ] as const) {
      bridge.uninstall();
      bridge = createFakeBridge({ label: 'reminder' });
      bridge.handle('get_assistant_tutorial', () => snapshot('reminder'));
      bridge.handle('assistant_tutorial_action', () => true);
      bridge.handle('acknowledge_reminder_tutorial', () => {
        throw error;
      });
      await mount(tutorialPresentation());
      const done = card.act('ok');
      await run(250 + 1000 + 10);
      await done;
      expect(bridge.callsTo('acknowledge_reminder_tutorial')).toHaveLength(calls);
      expect(bridge.callsTo('assistant_tutorial_action').length > 0).toBe(interrupted);
      card.stop();
    }
  });

  it('skips the tour on Escape when the run is this card\'s', async () => {
    await mount(tutorialPresentation());
    bridge.handle('get_assistant_tutorial', () => snapshot('reminder'));
    bridge.handle('assistant_tutorial_action', () => true);
    await card.escape();
    expect(bridge.callsTo('assistant_tutorial_action')).toEqual([
      { runId: IDS.run, step: 'reminder', action: 'escape' },
    ]);
    expect(analytics()).toEqual([{ event: 'superpower_tutorial_skip', properties: { entry: 'ok' } }]);
  });

  it('tells the run once that the card is ready to prepare it', async () => {
    bridge.handle('assistant_tutorial_action', () => true);
    await mount(null);
    bridge.deliver('assistant-tutorial://state', snapshot('preparing'));
    bridge.deliver('assistant-tutorial://state', snapshot('preparing'));
    await bridge.settle();
    expect(bridge.callsTo('assistant_tutorial_action')).toEqual([
      { runId: IDS.run, step: 'preparing', action: 'reminder-ready' },
    ]);
  });
});

describe('the pet on the card', () => {
  const artwork = { kind: 'video' as const, key: 'pet-1:front', source: '/pets/front.webm', isLocal: true };

  it('reports its artwork, grows in when allowed and leaves after 250 ms', async () => {
    bridge.handle('mark_reminder_pet_artwork_ready', () => null);
    bridge.handle('set_reminder_pet_presence', () => null);
    await mount(presentation({ petArtwork: artwork }));
    expect(card.snapshot().pet).toMatchObject({ phase: 'hidden' });
    expect(card.snapshot().pet.source).toContain('front.webm');
    card.petPresented();
    await bridge.settle();
    expect(bridge.callsTo('mark_reminder_pet_artwork_ready')).toEqual([{ artworkKey: 'pet-1:front' }]);

    bridge.deliver(DELIVERY_CHANGED_EVENT, presentation({ petArtwork: artwork, withPet: true }));
    expect(card.snapshot().pet.phase).toBe('entering');
    await run(40); // two animation frames
    expect(card.snapshot().pet.phase).toBe('visible');
    card.petPresented(); // once shown, nothing more to report
    await bridge.settle();
    expect(bridge.callsTo('mark_reminder_pet_artwork_ready')).toHaveLength(1);

    bridge.deliver(DELIVERY_CHANGED_EVENT, presentation({ petArtwork: artwork, withPet: false }));
    expect(card.snapshot().pet.phase).toBe('exiting');
    await run(249);
    expect(card.snapshot().pet.phase).toBe('exiting');
    await run(1);
    expect(card.snapshot().pet.phase).toBe('hidden');
    await bridge.settle();
    expect(bridge.callsTo('set_reminder_pet_presence')).toEqual([
      { accountId: 'acct', accountEpoch: 1, visible: true },
      { accountId: 'acct', accountEpoch: 1, visible: false },
    ]);
  });

  it('with reduced motion neither grows nor shrinks', async () => {
    reduced = true;
    await mount(presentation({ petArtwork: artwork, withPet: true }));
    expect(card.snapshot().pet.phase).toBe('visible');
    bridge.deliver(DELIVERY_CHANGED_EVENT, presentation({ petArtwork: artwork }));
    expect(card.snapshot().pet.phase).toBe('hidden');
  });
});
