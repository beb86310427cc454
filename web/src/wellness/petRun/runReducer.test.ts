import { describe, expect, it } from 'vitest';

import { IDLE, RUN_PHASES, type RunAction, type RunPhase, runReducer, type RunState } from './runReducer';

const RUN = 7;
const target = { x: 10, y: 20 };
const departure = {
  eventId: 'stretch',
  petId: 'pet-1',
  title: 'Stretch with me',
  description: 'Reach up high.',
  videoPaths: ['/a.mp4'],
};
const invitation = { eventId: 'stretch', title: 'Stretch?', description: 'A minute.' };
const run = { runId: RUN, returnTarget: target };

// One state of each phase, as the run reaches it (the join phases with a known generation).
const STATES: Record<RunPhase, RunState> = {
  idle: IDLE,
  routing: { ...run, phase: 'routing', intent: { eventId: 'stretch' } },
  'invitation-preparing': { ...run, phase: 'invitation-preparing', intent: { eventId: 'stretch' } },
  'invitation-visible': { ...run, phase: 'invitation-visible', eventId: 'stretch', invitation },
  'timeout-seam': { ...run, phase: 'timeout-seam', eventId: 'stretch' },
  'invitation-returning': { ...run, phase: 'invitation-returning', fromSlot: 'wave' },
  'join-seam': { ...run, phase: 'join-seam', departure, overlayGeneration: 4 },
  'join-exit': { ...run, phase: 'join-exit', departure, overlayGeneration: 4 },
  fullscreen: { ...run, phase: 'fullscreen', eventId: 'stretch', overlayGeneration: 4 },
  'return-preparing': { ...run, phase: 'return-preparing', overlayGeneration: 4 },
  'return-visible': { ...run, phase: 'return-visible', overlayGeneration: 4 },
  'daily-handoff': { ...run, phase: 'daily-handoff', fromSlot: 'walk-in' },
  'daily-returning': { ...run, phase: 'daily-returning' },
};

const ACTIONS: Record<RunAction['type'], RunAction> = {
  request: { type: 'request', runId: RUN, intent: { eventId: 'stretch' }, returnTarget: target },
  'begin-invitation-preparation': { type: 'begin-invitation-preparation', runId: RUN },
  'invitation-ready': { type: 'invitation-ready', runId: RUN, invitation },
  join: { type: 'join', runId: RUN, departure },
  timeout: { type: 'timeout', runId: RUN },
  'return-ignored-to-daily': { type: 'return-ignored-to-daily', runId: RUN, fromSlot: 'wave' },
  'join-exit-visible': { type: 'join-exit-visible', runId: RUN },
  'overlay-observed': { type: 'overlay-observed', runId: RUN, generation: 9 },
  'fullscreen-entered': { type: 'fullscreen-entered', runId: RUN },
  'overlay-closed': { type: 'overlay-closed', runId: RUN, generation: 4 },
  'return-to-daily': { type: 'return-to-daily', runId: RUN },
  'return-visible': { type: 'return-visible', runId: RUN },
  'return-ended': { type: 'return-ended', runId: RUN, fromSlot: 'walk-in' },
  'daily-committed': { type: 'daily-committed', runId: RUN },
  cancel: { type: 'cancel', runId: RUN },
};

// Where each action leads from each phase; a phase not named keeps the run unchanged.
const MOVES: Record<RunAction['type'], Partial<Record<RunPhase, RunPhase>>> = {
  request: { idle: 'routing' },
  'begin-invitation-preparation': { routing: 'invitation-preparing' },
  'invitation-ready': { 'invitation-preparing': 'invitation-visible' },
  join: { 'invitation-visible': 'join-seam' },
  timeout: { 'invitation-visible': 'timeout-seam' },
  'return-ignored-to-daily': { 'timeout-seam': 'invitation-returning' },
  'join-exit-visible': { 'join-seam': 'join-exit' },
  'overlay-observed': {},
  'fullscreen-entered': { 'join-seam': 'fullscreen', 'join-exit': 'fullscreen' },
  'overlay-closed': { 'join-seam': 'return-preparing', 'join-exit': 'return-preparing', fullscreen: 'return-preparing' },
  'return-to-daily': Object.fromEntries(
    (['routing', 'invitation-preparing', 'invitation-visible', 'join-seam', 'join-exit', 'fullscreen'] as const).map(
      (phase) => [phase, 'daily-returning'],
    ),
  ),
  'return-visible': { 'return-preparing': 'return-visible' },
  'return-ended': { 'return-visible': 'daily-handoff' },
  'daily-committed': { 'daily-handoff': 'idle', 'daily-returning': 'idle', 'invitation-returning': 'idle' },
  cancel: Object.fromEntries(RUN_PHASES.map((phase) => [phase, 'idle'])),
};

const cases = RUN_PHASES.flatMap((phase) =>
  (Object.keys(ACTIONS) as RunAction['type'][]).map((type) => [phase, type] as const),
);

describe('the wellness run transitions', () => {
  it.each(cases)('from %s on %s', (phase, type) => {
    const before = STATES[phase];
    const after = runReducer(before, ACTIONS[type]);
    const expected = MOVES[type][phase];
    if (expected === undefined) {
      expect(after).toBe(before);
    } else {
      expect(after.phase).toBe(expected);
    }
  });

  it.each(cases.filter(([phase, type]) => phase !== 'idle' && type !== 'request'))(
    'ignores %s %s of another run',
    (phase, type) => {
      const before = STATES[phase];
      expect(runReducer(before, { ...ACTIONS[type], runId: RUN + 1 } as RunAction)).toBe(before);
    },
  );

  it('learns the break generation once, then keeps it', () => {
    const joined = runReducer(STATES['invitation-visible'], ACTIONS.join);
    expect(joined).toMatchObject({ phase: 'join-seam', overlayGeneration: null, departure });
    const observed = runReducer(joined, { type: 'overlay-observed', runId: RUN, generation: 5 });
    expect(observed).toMatchObject({ overlayGeneration: 5 });
    expect(runReducer(observed, { type: 'overlay-observed', runId: RUN, generation: 6 })).toBe(observed);
    expect(runReducer(observed, { type: 'overlay-closed', runId: RUN, generation: 6 })).toBe(observed);
    expect(runReducer(observed, { type: 'overlay-closed', runId: RUN, generation: 5 })).toMatchObject({
      phase: 'return-preparing',
      overlayGeneration: 5,
      returnTarget: target,
    });
  });
});
