import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { EventRecord } from '../../frame/bridge/eventRecord';
import { VALID_EVENT } from '../../skills/testing/tutorialFixture';
import { MAX_REMEMBERED_HINTS, RememberedHints } from './rememberedHints';
import {
  handOffSkillTutorial,
  type HandoffBridge,
  type HandoffRequest,
  INVALID_ANSWER,
  PRESENTATION_TIMED_OUT,
} from './tutorialHandoff';

const CORRELATION = '00000000-0000-4000-8000-000000000001';
const ANSWER = { ...VALID_EVENT, correlationId: CORRELATION };

// A bridge whose present answers ANSWER, and whose pet window exists only from `petLoadsAtMs`:
// from then on every "skills://tutorial" sent to it is acknowledged with a presented event.
function fakeBridge(options: { petLoadsAtMs?: number; answer?: unknown; finish?: boolean } = {}) {
  let handler: ((record: EventRecord) => void) | null = null;
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const sends: number[] = [];
  const start = Date.now();
  const deliver = (payload: unknown, source = 'pet') =>
    handler?.({ event: 'skills://tutorial-presented', id: 1, payload, source });
  const bridge: HandoffBridge = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
      calls.push({ command, args });
      if (command === 'present_skill_tutorial') return options.answer ?? ANSWER;
      if (command === 'finish_skill_tutorial_handoff') return options.finish ?? true;
      return true;
    }) as HandoffBridge['invoke'],
    listen: vi.fn(async (_event: string, h: (record: EventRecord) => void) => {
      handler = h;
      return async () => {
        handler = null;
      };
    }),
    emitTo: vi.fn(async (_target: string, _event: string, payload: unknown) => {
      sends.push(Date.now() - start);
      if (options.petLoadsAtMs !== undefined && Date.now() - start >= options.petLoadsAtMs) {
        deliver({ ...(payload as object), presentedAtMs: Date.now() });
      }
    }),
  };
  return { bridge, calls, sends, deliver, listening: () => handler !== null };
}

function request(overrides: Partial<HandoffRequest> = {}): HandoffRequest {
  return {
    accountId: 'uid-1',
    petId: ANSWER.petId,
    skillId: 'sit',
    showHint: true,
    anchor: { clientX: 1, clientY: 2, viewportWidth: 3, viewportHeight: 4 },
    stillCurrent: () => true,
    ...overrides,
  };
}

const commands = (calls: { command: string }[]) => calls.map((call) => call.command);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(crypto, 'randomUUID').mockReturnValue(CORRELATION);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('handOffSkillTutorial', () => {
  it('reaches a pet window that loads late through the repeats, then finishes', async () => {
    const fake = fakeBridge({ petLoadsAtMs: 600 });
    const outcome = handOffSkillTutorial(fake.bridge, request(), new RememberedHints());
    await vi.advanceTimersByTimeAsync(760);
    await expect(outcome).resolves.toEqual({ ok: true, event: ANSWER });
    // Sent at once, then every 250 ms; the send at 750 ms is the first the pet window hears.
    expect(fake.sends).toEqual([0, 250, 500, 750]);
    expect(commands(fake.calls)).toEqual(['present_skill_tutorial', 'finish_skill_tutorial_handoff']);
    expect(fake.calls[0].args).toMatchObject({ correlationId: CORRELATION, petId: 'pet-1', skillId: 'sit', showHint: true });
    expect(fake.calls[1].args).toEqual({ correlationId: CORRELATION, petId: 'pet-1' });
    expect(fake.listening()).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.sends).toHaveLength(4);
  });

  it('cancels and reports the time-out when no presented event comes within 15 s', async () => {
    const fake = fakeBridge();
    const outcome = handOffSkillTutorial(fake.bridge, request(), new RememberedHints());
    await vi.advanceTimersByTimeAsync(14999);
    expect(commands(fake.calls)).toEqual(['present_skill_tutorial']);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toEqual({ ok: false, error: PRESENTATION_TIMED_OUT });
    expect(fake.calls[1]).toEqual({
      command: 'cancel_pet_skill_tutorial_presentation',
      args: { correlationId: CORRELATION },
    });
    expect(fake.listening()).toBe(false);
  });

  it.each([
    ['another correlation id', { correlationId: 'other' }, 'pet'],
    ['the same id with another skill', { skillId: 'beg' }, 'pet'],
    ['the right presentation from another window', {}, 'main'],
    ['the right presentation sent by the native side', {}, 'native'],
  ])('is not finished by %s', async (_name, change, source) => {
    const fake = fakeBridge();
    const outcome = handOffSkillTutorial(fake.bridge, request(), new RememberedHints());
    await vi.advanceTimersByTimeAsync(10);
    fake.deliver({ ...ANSWER, ...change, presentedAtMs: 1 }, source);
    await vi.advanceTimersByTimeAsync(15000);
    await expect(outcome).resolves.toEqual({ ok: false, error: PRESENTATION_TIMED_OUT });
    expect(commands(fake.calls)).not.toContain('finish_skill_tutorial_handoff');
  });

  it.each([
    ['is no event', { nonsense: true }],
    ['names another pet', { ...ANSWER, petId: 'pet-2' }],
    ['names another skill', { ...ANSWER, skillId: 'beg' }],
  ])('fails without a cancel when the answer %s', async (_name, answer) => {
    const fake = fakeBridge({ answer });
    await expect(
      handOffSkillTutorial(fake.bridge, request(), new RememberedHints()),
    ).resolves.toEqual({ ok: false, error: INVALID_ANSWER });
    expect(commands(fake.calls)).toEqual(['present_skill_tutorial']);
    expect(fake.sends).toEqual([]);
    expect(fake.listening()).toBe(false);
  });

  it('fails without finishing when the account or pet changed meanwhile', async () => {
    const fake = fakeBridge({ petLoadsAtMs: 0 });
    const outcome = handOffSkillTutorial(
      fake.bridge,
      request({ stillCurrent: () => false }),
      new RememberedHints(),
    );
    await expect(outcome).resolves.toMatchObject({ ok: false });
    expect(commands(fake.calls)).toEqual(['present_skill_tutorial']);
  });

  it('reports a refused finish, and needs no finish without an anchor', async () => {
    const refused = fakeBridge({ petLoadsAtMs: 0, finish: false });
    await expect(
      handOffSkillTutorial(refused.bridge, request(), new RememberedHints()),
    ).resolves.toMatchObject({ ok: false });
    const plain = fakeBridge({ petLoadsAtMs: 0 });
    await expect(
      handOffSkillTutorial(plain.bridge, request({ anchor: undefined }), new RememberedHints()),
    ).resolves.toMatchObject({ ok: true });
    expect(commands(plain.calls)).toEqual(['present_skill_tutorial']);
    expect(plain.calls[0].args).not.toHaveProperty('anchor');
  });

  it('never has two sends under way at a time', async () => {
    const fake = fakeBridge();
    let release: () => void = () => undefined;
    fake.bridge.emitTo = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          release = resolve;
        }),
    );
    const outcome = handOffSkillTutorial(fake.bridge, request(), new RememberedHints());
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.bridge.emitTo).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(250);
    expect(fake.bridge.emitTo).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(15000);
    await outcome;
  });

  it('remembers hint presentations only', async () => {
    const remembered = new RememberedHints();
    const hint = { accountId: 'uid-1', petId: 'pet-1', skillId: 'sit' as const };
    const fake = fakeBridge({ petLoadsAtMs: 0 });
    await handOffSkillTutorial(fake.bridge, request({ showHint: false }), remembered);
    expect(remembered.matches(CORRELATION, hint)).toBe(false);
    await handOffSkillTutorial(fakeBridge({ petLoadsAtMs: 0 }).bridge, request(), remembered);
    expect(remembered.matches(CORRELATION, hint)).toBe(true);
    expect(remembered.matches(CORRELATION, { ...hint, petId: 'pet-2' })).toBe(false);
  });
});

describe('RememberedHints', () => {
  it('forgets the oldest beyond 128', () => {
    const remembered = new RememberedHints();
    const hint = { accountId: null, petId: 'p', skillId: 'beg' as const };
    for (let i = 0; i <= MAX_REMEMBERED_HINTS; i += 1) {
      remembered.remember(`id-${i}`, hint);
    }
    expect(remembered.matches('id-0', hint)).toBe(false);
    expect(remembered.matches('id-1', hint)).toBe(true);
    expect(remembered.matches(`id-${MAX_REMEMBERED_HINTS}`, hint)).toBe(true);
  });
});
