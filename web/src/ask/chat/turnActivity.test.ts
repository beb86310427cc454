import { describe, expect, it } from 'vitest';

import { IDLE, type TurnState } from '../conversation/turnState';
import { activityOf } from './turnActivity';

const at = '2026-01-01T00:00:00Z';
const turn = (steps: string[], previewProgress: string | null = null): TurnState => ({
  ...IDLE,
  phase: 'generating',
  progress: steps.map((name) => ({ name, state: 'started', at })),
  preview:
    previewProgress === null
      ? null
      : { runId: 'run', generation: 'g1', sequence: 1, progress: previewProgress, answer: '' },
});

describe('the activity line of a turn in progress', () => {
  it.each([
    ['no step yet', turn([]), ''],
    ['a step named after the turn status', turn(['queued', 'responding']), ''],
    ['the web search, which the phase line names', turn(['searching']), ''],
    ['a step the service words itself', turn(['responding', 'Reading your calendar']), 'Reading your calendar'],
    ['the streamed progress first', turn(['Reading your calendar'], 'Looking up the weather'), 'Looking up the weather'],
  ])('%s', (_, given, shown) => {
    expect(activityOf(given)).toBe(shown);
  });
});
