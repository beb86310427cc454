import { describe, expect, it } from 'vitest';

import { MAX_MESSAGE_LENGTH } from '../api/records';
import type { TurnEvent } from '../stream/messages';
import { submissionProblem } from './submission';
import { SUBMITTING, type TurnAction, type TurnPhase, turnReducer, type TurnState } from './turnState';

const TURN = '11111111-1111-4111-8111-111111111111';
const OTHER = '22222222-2222-4222-8222-222222222222';

function event(type: string, sequence: number, payload: Record<string, unknown> = {}, attempt = 1, turnId = TURN) {
  return {
    type: 'event',
    event: { turnId, attempt, sequence, timestamp: '2026-01-01T00:00:00Z', type, payload } as TurnEvent,
  } satisfies TurnAction;
}

function run(...actions: TurnAction[]): TurnState {
  return actions.reduce(turnReducer, turnReducer(SUBMITTING, { type: 'submitted', turnId: TURN }));
}

describe('turnReducer', () => {
  it.each<[string, TurnAction[], TurnPhase, string]>([
    ['queued', [event('turn.queued', 1)], 'queued', ''],
    ['accepted', [event('turn.accepted', 1)], 'thinking', ''],
    ['searching', [event('turn.searching', 1, { provider: 'gemini' })], 'thinking', ''],
    ['a delta', [event('turn.delta', 1, { text: 'Hel' }), event('turn.delta', 2, { text: 'lo' })], 'answering', 'Hello'],
    ['the final answer', [event('turn.delta', 1, { text: 'Hel' }), event('turn.final', 2, { event: { kind: 'x', content: 'Hello!' } })], 'committed', 'Hello!'],
    ['stopped', [event('turn.delta', 1, { text: 'Hel' }), event('turn.stopped', 2, {})], 'stopped', 'Hel'],
    ['failed', [event('turn.failed', 1, { code: 'internal_error' })], 'failed', ''],
    ['a reconnect', [event('turn.delta', 1, { text: 'a' }), { type: 'reconnecting' }], 'reconnecting', 'a'],
    ['a reconnect then more text', [{ type: 'reconnecting' }, event('turn.delta', 1, { text: 'a' })], 'answering', 'a'],
    ['reconciled as completed', [{ type: 'ended', status: 'completed', content: 'Saved' }], 'committed', 'Saved'],
    ['reconciled as cancelled', [{ type: 'ended', status: 'cancelled', content: null }], 'stopped', ''],
    ['reconciled as failed', [{ type: 'ended', status: 'failed', content: null }], 'failed', ''],
    ['a failed request', [{ type: 'request-failed' }], 'failed', ''],
  ])('%s', (_, actions, phase, text) => {
    const state = run(...actions);
    expect(state.phase).toBe(phase);
    expect(state.text).toBe(text);
  });

  it('ignores everything once the turn has ended', () => {
    const ended = run(event('turn.final', 1, { event: { kind: 'x', content: 'Done' } }));
    for (const action of [event('turn.delta', 2, { text: 'more' }), { type: 'reconnecting' } as const, { type: 'request-failed' } as const]) {
      expect(turnReducer(ended, action)).toBe(ended);
    }
  });

  it('ignores a sequence not above the last, an older attempt and another turn', () => {
    const state = run(event('turn.delta', 5, { text: 'a' }, 2));
    expect(turnReducer(state, event('turn.delta', 5, { text: 'b' }, 2))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 4, { text: 'b' }, 2))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 9, { text: 'b' }, 1))).toBe(state);
    expect(turnReducer(state, event('turn.delta', 9, { text: 'b' }, 2, OTHER))).toBe(state);
  });

  it('starts the answer over on a newer attempt', () => {
    const state = run(
      event('turn.delta', 5, { text: 'old' }, 1),
      event('turn.preview', 6, { segments: [{ kind: 'answer', text: 'old preview' }] }, 1),
      event('turn.delta', 1, { text: 'new' }, 2),
    );
    expect(state).toMatchObject({ attempt: 2, sequence: 1, text: 'new', preview: '' });
  });

  it('keeps a preview until the turn ends', () => {
    const preview = event('turn.preview', 1, { segments: [{ kind: 'progress', text: 'Reading' }, { kind: 'answer', text: 'Draft' }] });
    expect(run(preview).preview).toBe('Draft');
    expect(run(preview, event('turn.final', 2, { event: { kind: 'x', content: 'Final' } })).preview).toBe('');
  });

  it('holds stopping and finalizing against further text until the turn ends', () => {
    const stopping = run(event('turn.delta', 1, { text: 'a' }), { type: 'stop-requested' }, event('turn.delta', 2, { text: 'b' }));
    expect(stopping).toMatchObject({ phase: 'stopping', text: 'ab' });
    expect(turnReducer(stopping, { type: 'reconnecting' }).phase).toBe('stopping');

    // The answer was being saved: Stop shows "finalizing" and the final answer still arrives.
    const finalizing = turnReducer(stopping, { type: 'stop-answered', result: 'commit_in_progress' });
    expect(finalizing.phase).toBe('finalizing');
    const final = turnReducer(finalizing, event('turn.final', 3, { event: { kind: 'x', content: 'Whole answer' } }));
    expect(final).toMatchObject({ phase: 'committed', text: 'Whole answer' });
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
