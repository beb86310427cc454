import { describe, expect, it } from 'vitest';

import { MAX_MESSAGE_LENGTH } from '../api/records';
import type { TurnEvent } from '../stream/messages';
import { submissionProblem } from './submission';
import { IDLE, shownAnswer, type TurnAction, type TurnPhase, turnReducer, type TurnState } from './turnState';

const TURN = '11111111-1111-4111-8111-111111111111';
const OTHER = '22222222-2222-4222-8222-222222222222';
const RUN = '33333333-3333-4333-8333-333333333333';
const GEN_A = '44444444-4444-4444-8444-444444444444';
const GEN_B = '55555555-5555-4555-8555-555555555555';

function event(type: string, sequence: number, payload: Record<string, unknown> = {}, attempt = 1, turnId = TURN) {
  return {
    type: 'event',
    event: { turnId, attempt, sequence, timestamp: '2026-01-01T00:00:00Z', type, payload } as TurnEvent,
  } satisfies TurnAction;
}

const turn = (status: string, attempt = 1, safeErrorCode: string | null = null) => ({
  type: 'turn' as const,
  turn: { id: TURN, status, attempt, safeErrorCode },
});

function preview(
  sequence: number,
  answer: string,
  { state = 'live', generation = GEN_A, tools }: { state?: string; generation?: string; tools?: unknown } = {},
) {
  return event('turn.preview', 99, {
    version: 3,
    runId: RUN,
    state,
    snapshot: {
      generation,
      sequence,
      text: answer,
      segments: [
        { id: 1, kind: 'progress', text: 'Reading' },
        { id: 2, kind: 'answer', text: answer },
      ],
      tools: tools ?? null,
    },
  });
}

const tools = (sequence: number, status: string, generation = GEN_A) => ({
  generation,
  sequence,
  tools: [{ id: 1, name: 'search', status }],
});

const final = (content: string) => ({ event: { kind: 'ordinary', eventId: 'e1', content } });

function run(...actions: TurnAction[]): TurnState {
  return actions.reduce(turnReducer, turnReducer(IDLE, { type: 'submitting' }));
}

describe('turnReducer: the phase table', () => {
  it.each<[string, TurnAction[], TurnPhase]>([
    ['a submission', [], 'submitting'],
    ['an accepted turn "queued"', [turn('queued')], 'preparing'],
    ['an accepted turn "appending_user"', [turn('appending_user')], 'preparing'],
    ['"turn.queued"', [event('turn.queued', 1)], 'preparing'],
    ['"turn.accepted"', [event('turn.accepted', 1)], 'preparing'],
    ['a heartbeat while reconnecting before any text', [event('turn.accepted', 1), { type: 'interrupted' }, event('heartbeat', 2)], 'preparing'],
    ['status "responding" on attempt 1', [turn('responding')], 'generating'],
    ['"turn.attempt_started" on attempt 1', [event('turn.attempt_started', 1)], 'generating'],
    ['"turn.delta"', [event('turn.delta', 1, { text: 'a' })], 'generating'],
    ['a live preview with content', [preview(1, 'Draft')], 'generating'],
    ['a heartbeat while reconnecting after text', [event('turn.delta', 1, { text: 'a' }), { type: 'interrupted' }, event('heartbeat', 2)], 'generating'],
    ['status "responding" on attempt 2', [turn('responding', 2)], 'retrying'],
    ['"turn.attempt_started" on attempt 2', [event('turn.attempt_started', 1, {}, 2)], 'retrying'],
    ['"turn.searching"', [event('turn.searching', 1, { provider: 'openai' })], 'searching'],
    ['a search confirmation', [event('turn.search_confirmation_required', 1, { provider: 'openai', message: 'Search?', expiresAt: '2026-01-01T00:01:00Z' })], 'awaiting_confirmation'],
    ['a location request', [event('turn.location_required', 1, { expiresAt: '2026-01-01T00:01:00Z' })], 'awaiting_confirmation'],
    ['an interrupted stream', [event('turn.delta', 1, { text: 'a' }), { type: 'interrupted' }], 'reconnecting'],
    ['an interruption while awaiting confirmation', [event('turn.location_required', 1, { expiresAt: '2026-01-01T00:01:00Z' }), { type: 'interrupted' }], 'awaiting_confirmation'],
    ['a stop', [turn('responding'), { type: 'stop-requested' }], 'stopping'],
    ['status "committing"', [turn('committing')], 'finalizing'],
    ['a frozen preview', [preview(1, 'Draft', { state: 'frozen' })], 'finalizing'],
    ['a reconciling preview', [preview(1, 'Draft', { state: 'reconciling' })], 'reconciling'],
    ['status "completed"', [turn('completed')], 'committed'],
    ['"turn.final"', [event('turn.final', 1, final('Hi'))], 'committed'],
    ['"turn.direct_result"', [event('turn.direct_result', 1, { event: { kind: 'gemini_grounded', content: 'Hi' } })], 'committed'],
    ['a final answer restored', [{ type: 'ended', turn: { id: TURN, status: 'completed', attempt: 1, safeErrorCode: null }, finalEvent: { kind: 'ordinary', content: 'Saved' } }], 'committed'],
    ['status "cancelled"', [turn('cancelled')], 'stopped'],
    ['"turn.stopped"', [event('turn.stopped', 1, {})], 'stopped'],
    ['status "failed"', [turn('failed', 1, 'responder_unavailable')], 'failed'],
    ['"turn.failed"', [event('turn.failed', 1, { code: 'internal_error' })], 'failed'],
    ['a failed submission', [{ type: 'submission-failed', deadlinePassed: false }], 'failed'],
    // A submission that outlived its deadline may still have been admitted.
    ['a submission answered after its deadline', [{ type: 'submission-failed', deadlinePassed: true }], 'reconnecting'],
  ])('%s', (_, actions, phase) => {
    expect(run(...actions).phase).toBe(phase);
  });

  it('keeps the failure code, "internal_error" for a failed submission', () => {
    expect(run(turn('failed', 1, 'responder_unavailable')).failureCode).toBe('responder_unavailable');
    expect(run({ type: 'submission-failed', deadlinePassed: false }).failureCode).toBe('internal_error');
  });
});

describe('turnReducer: the rules of the machine', () => {
  it('ignores every further event in a terminal phase', () => {
    for (const ended of [
      run(event('turn.final', 1, final('Done'))),
      run(event('turn.stopped', 1, {})),
      run(event('turn.failed', 1, { code: 'internal_error' })),
    ]) {
      for (const action of [
        event('turn.delta', 2, { text: 'more' }),
        event('turn.delta', 1, { text: 'new attempt' }, 2),
        preview(5, 'late'),
        { type: 'interrupted' } as const,
        { type: 'stop-requested' } as const,
        turn('responding'),
      ]) {
        expect(turnReducer(ended, action)).toBe(ended);
      }
    }
  });

  it('lets a turn shown committed without its answer take the answer once, and nothing else', () => {
    const answer = { kind: 'ordinary', eventId: 'e1', content: 'The answer' };
    const bare = run(turn('completed'));
    expect(shownAnswer(bare)).toBe('');
    const ended = (id: string, finalEvent: typeof answer | null) =>
      ({ type: 'ended', turn: { id, status: 'completed', attempt: 1, safeErrorCode: null }, finalEvent }) as const;
    const completed = turnReducer(bare, ended(TURN, answer));
    expect(shownAnswer(completed)).toBe('The answer');
    // Kept from then on: no later answer, another turn's or none, replaces it.
    expect(turnReducer(completed, ended(TURN, { ...answer, content: 'Another' }))).toBe(completed);
    expect(turnReducer(bare, ended(OTHER, answer))).toBe(bare);
    expect(turnReducer(bare, ended(TURN, null))).toBe(bare);
    const stopped = run(turn('cancelled'));
    expect(turnReducer(stopped, ended(TURN, answer))).toBe(stopped);
  });

  it('fails a submission whose turn was never found, but not one admitted or stopping', () => {
    const lost = { type: 'admission-lost' } as const;
    const waiting = run({ type: 'submission-failed', deadlinePassed: true });
    expect(waiting.phase).toBe('reconnecting');
    expect(turnReducer(waiting, lost)).toMatchObject({ phase: 'failed', failureCode: 'internal_error' });
    expect(turnReducer(run(), lost)).toMatchObject({ phase: 'failed' });
    for (const kept of [run(turn('responding')), run({ type: 'stop-requested' }), run(event('turn.final', 1, final('Done')))]) {
      expect(turnReducer(kept, lost)).toBe(kept);
    }
  });

  it('ignores an older attempt, another turn and a sequence not above the last', () => {
    const state = run(event('turn.delta', 5, { text: 'a' }, 2));
    expect(turnReducer(state, event('turn.delta', 5, { text: 'b' }, 2))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 4, { text: 'b' }, 2))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 9, { text: 'b' }, 1))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 9, { text: 'b' }, 2, OTHER))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 6, { text: 'b' }, 2)).text).toBe('ab');
  });

  it('clears text, preview, tools, progress and confirmations on a newer attempt', () => {
    const state = run(
      event('turn.delta', 5, { text: 'old' }),
      preview(1, 'old preview', { tools: tools(1, 'running') }),
      { type: 'progress', steps: [{ name: 'read', state: 'done', at: '2026-01-01T00:00:01Z' }] },
      event('turn.location_required', 6, { expiresAt: '2026-01-01T00:01:00Z' }),
      event('turn.delta', 1, { text: 'new' }, 2),
    );
    expect(state).toMatchObject({ attempt: 2, sequence: 1, text: 'new', preview: null, tools: null, progress: [], confirmation: null });
  });

  it('holds stopping, finalizing and reconciling against events of the same attempt', () => {
    for (const holding of [
      run(event('turn.delta', 1, { text: 'a' }), { type: 'stop-requested' }),
      run(turn('committing')),
      run(preview(1, 'Draft', { state: 'reconciling' })),
    ]) {
      const after = [event('turn.delta', 2, { text: 'b' }), event('turn.searching', 3, { provider: 'openai' }), preview(2, 'Draft more'), { type: 'interrupted' } as const]
        .reduce(turnReducer, holding);
      expect(after.phase).toBe(holding.phase);
      // The turn's end still ends it.
      expect(turnReducer(after, event('turn.final', 9, final('Whole'))).phase).toBe('committed');
    }
  });

  it('shows "finalizing" after a stop answered "commit_in_progress", and the final answer still arrives', () => {
    const stopping = run(event('turn.delta', 1, { text: 'Half' }), { type: 'stop-requested' });
    const finalizing = turnReducer(stopping, { type: 'stop-answered', result: 'commit_in_progress', turn: { id: TURN, status: 'committing', attempt: 1, safeErrorCode: null } });
    expect(finalizing).toMatchObject({ phase: 'finalizing', text: 'Half' });
    const done = turnReducer(finalizing, event('turn.final', 2, final('Whole answer')));
    expect(done.phase).toBe('committed');
    expect(shownAnswer(done)).toBe('Whole answer');
  });

  it('clears the text when a stop ends the turn, and returns to the earlier phase when the stop failed', () => {
    const stopping = run(event('turn.delta', 1, { text: 'Half' }), { type: 'stop-requested' });
    const stopped = turnReducer(stopping, { type: 'stop-answered', result: 'stopped', turn: { id: TURN, status: 'cancelled', attempt: 1, safeErrorCode: null } });
    expect(stopped).toMatchObject({ phase: 'stopped', text: '' });
    expect(turnReducer(stopping, { type: 'stop-failed', phase: 'generating' }).phase).toBe('generating');
  });

  it('takes a preview only for the held generation of its run and never a step back', () => {
    const held = run(preview(3, 'Three'));
    expect(turnReducer(held, preview(2, 'Two'))).toBe(held);
    expect(turnReducer(held, preview(9, 'Other', { generation: GEN_B }))).toBe(held);
    expect(shownAnswer(turnReducer(held, preview(4, 'Four')))).toBe('Four');
    // Deltas win over the preview once they arrive.
    expect(shownAnswer(turnReducer(held, event('turn.delta', 1, { text: 'Delta' })))).toBe('Delta');
  });

  it('takes a tool list only when newer in its generation, and ends running tools "outcome_unknown"', () => {
    const first = run(preview(1, 'a', { tools: tools(2, 'running') }));
    expect(turnReducer(first, preview(2, 'ab', { tools: tools(1, 'succeeded') })).tools?.tools[0].status).toBe('running');
    const newer = turnReducer(first, preview(2, 'ab', { tools: tools(3, 'preparing') }));
    expect(newer.tools?.tools[0].status).toBe('preparing');
    for (const end of [event('turn.final', 5, final('x')), event('turn.stopped', 5, {}), event('turn.failed', 5, { code: 'internal_error' })]) {
      expect(turnReducer(newer, end).tools?.tools[0].status).toBe('outcome_unknown');
    }
    const succeeded = turnReducer(first, preview(2, 'ab', { tools: tools(3, 'succeeded') }));
    expect(turnReducer(succeeded, event('turn.final', 5, final('x'))).tools?.tools[0].status).toBe('succeeded');
  });

  it('keeps the search confirmation until the user answers', () => {
    const asked = run(event('turn.search_confirmation_required', 1, { provider: 'openai', message: 'Look it up?', expiresAt: '2026-01-01T00:01:00Z' }));
    expect(asked.confirmation).toEqual({ kind: 'search', provider: 'openai', message: 'Look it up?' });
    expect(turnReducer(asked, { type: 'confirmation-answered' }).confirmation).toBeNull();
  });
});

describe('submissionProblem', () => {
  it.each<[string, string, ReturnType<typeof submissionProblem>]>([
    ['a message', 'hello', null],
    ['the longest message', 'x'.repeat(MAX_MESSAGE_LENGTH), null],
    ['one character too many', 'x'.repeat(MAX_MESSAGE_LENGTH + 1), 'too-long'],
    ['nothing', '', 'empty'],
    ['only spaces and line feeds', '  \n\t ', 'empty'],
  ])('%s', (_, message, problem) => {
    expect(submissionProblem(message)).toBe(problem);
  });
});
