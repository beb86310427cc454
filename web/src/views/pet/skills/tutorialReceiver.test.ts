import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { VALID_EVENT } from '../../../skills/testing/tutorialFixture';
import { PetTutorialReceiver, type ReceiverBridge, type ShownTutorial } from './tutorialReceiver';

function setup(options: { ack?: boolean; petId?: string } = {}) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const emitted: { target: string; event: string; payload: Record<string, unknown> }[] = [];
  const shown: (ShownTutorial | null)[] = [];
  const cancelled: (string | null)[] = [];
  // What became of the hints: [stage, correlation id, reason].
  const hints: [string, string, string | null][] = [];
  const bridge: ReceiverBridge = {
    invoke: (async (command: string, args: Record<string, unknown>) => {
      calls.push({ command, args });
      return command === 'acknowledge_pet_skill_tutorial_presentation' ? (options.ack ?? true) : true;
    }) as ReceiverBridge['invoke'],
    emitTo: async (target, event, payload) => {
      emitted.push({ target, event, payload: payload as Record<string, unknown> });
    },
  };
  const receiver = new PetTutorialReceiver(bridge, {
    petId: () => options.petId ?? 'pet-1',
    menuOpen: () => false,
    now: () => 4242,
    cancelTimedAway: (id) => cancelled.push(id),
    onShownChange: (value) => shown.push(value),
    onHintPresented: (event) => hints.push(['presented', event.correlationId, null]),
    onHintClosed: (event, reason) => hints.push(['closed', event.correlationId, reason]),
  });
  const deliver = (change: Record<string, unknown> = {}, source = 'native') =>
    receiver.deliver({
      event: 'skills://tutorial',
      id: 1,
      payload: { ...VALID_EVENT, ...change },
      source,
    });
  return { receiver, calls, emitted, shown, deliver, cancelled, hints };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const acks = (calls: { command: string }[]) =>
  calls.filter((call) => call.command === 'acknowledge_pet_skill_tutorial_presentation').length;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('PetTutorialReceiver', () => {
  it('shows a tutorial, and acknowledges it once its hint is drawn', async () => {
    const t = setup();
    t.deliver();
    expect(t.shown).toEqual([{ event: VALID_EVENT, hint: true }]);
    await flush();
    expect(acks(t.calls)).toBe(0);
    t.receiver.noteHintDrawn();
    await flush();
    expect(t.calls).toEqual([
      { command: 'acknowledge_pet_skill_tutorial_presentation', args: { correlationId: 'c-1' } },
    ]);
    expect(t.emitted).toEqual([
      {
        target: 'main',
        event: 'skills://tutorial-presented',
        payload: { ...VALID_EVENT, presentedAtMs: 4242 },
      },
    ]);
  });

  it.each([
    ['another window', {}, 'reminders'],
    ['the pet window itself', {}, 'pet'],
    ['another pet', { petId: 'pet-2' }, 'native'],
    ['an invalid payload', { tutorialVersion: '2.0.0' }, 'main'],
  ])('ignores a tutorial from %s', (_name, change, source) => {
    const t = setup();
    t.deliver(change, source);
    expect(t.shown).toEqual([]);
  });

  it('answers every repeated delivery with a new acknowledgement and presented event', async () => {
    const t = setup();
    t.deliver();
    t.receiver.noteHintDrawn();
    await flush();
    t.deliver({}, 'main');
    await flush();
    t.deliver({}, 'main');
    await flush();
    expect(acks(t.calls)).toBe(3);
    expect(t.emitted).toHaveLength(3);
    expect(t.shown).toHaveLength(1);
  });

  it('does not tell the main window when the native acknowledgement is refused', async () => {
    const t = setup({ ack: false });
    t.deliver();
    t.receiver.noteHintDrawn();
    await flush();
    expect(t.emitted).toEqual([]);
    expect(console.error).toHaveBeenCalledWith(
      '[skills:tutorial] failed to acknowledge sit presentation',
      expect.any(Error),
    );
  });

  it('closes a dismissed tutorial, but not one another tutorial replaces', async () => {
    const t = setup();
    t.deliver();
    t.deliver({ correlationId: 'c-2', skillId: 'beg' });
    await flush();
    expect(t.calls.filter((call) => call.command === 'set_pet_skill_tutorial_open')).toEqual([]);
    t.receiver.dismiss('user_dismissed');
    await flush();
    expect(t.calls).toEqual([
      { command: 'set_pet_skill_tutorial_open', args: { correlationId: 'c-2', open: false } },
    ]);
    expect(t.shown.at(-1)).toBeNull();
  });

  it('handles a relocation without hint: the hint goes, the main window is told unacknowledged', async () => {
    const t = setup();
    t.deliver();
    t.deliver({ correlationId: 'c-9', showHint: false }, 'native');
    await flush();
    expect(t.calls).toEqual([
      { command: 'set_pet_skill_tutorial_open', args: { correlationId: 'c-1', open: false } },
    ]);
    expect(t.emitted.map((e) => [e.payload.correlationId, e.payload.presentedAtMs])).toEqual([
      ['c-9', 4242],
    ]);
    expect(t.shown.at(-1)).toEqual({
      event: { ...VALID_EVENT, correlationId: 'c-9', showHint: false },
      hint: false,
    });
    t.receiver.noteHintDrawn();
    await flush();
    expect(acks(t.calls)).toBe(0);
  });

  it('says once when a hint was presented, and why each hint went away', async () => {
    const t = setup();
    t.deliver();
    t.receiver.noteHintDrawn();
    await flush();
    t.deliver({}, 'main'); // a repeat is acknowledged again, not presented again
    await flush();
    t.deliver({ correlationId: 'c-2', skillId: 'beg' });
    t.deliver({ correlationId: 'c-3', showHint: false });
    t.deliver({ correlationId: 'c-4', skillId: 'high-five' });
    t.receiver.dismiss('pet_changed');
    t.receiver.dismiss('user_dismissed'); // nothing shown any more
    await flush();
    expect(t.hints).toEqual([
      ['presented', 'c-1', null],
      ['closed', 'c-1', 'tutorial_changed'],
      ['closed', 'c-2', 'relocated'],
      ['closed', 'c-4', 'pet_changed'],
    ]);
  });

  it('ends the timed-away skill a new presentation names, and only a new one', () => {
    const t = setup();
    const away = '6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f';
    t.deliver({ cancelledTimedAwayRequestId: away });
    t.deliver({ cancelledTimedAwayRequestId: away }); // a repeat of the same presentation
    t.deliver({ correlationId: 'c-9', showHint: false });
    expect(t.cancelled).toEqual([away, null]);
  });
});
