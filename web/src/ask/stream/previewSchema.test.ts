import { describe, expect, it } from 'vitest';

import { previewSchema, previewTextProblem } from './previewSchema';
import { GENERATION, RUN_ID } from './testing/streamFixtures';

const segments = (answer: string, progress = 'Working') => [
  { id: 1, kind: 'progress', text: progress },
  { id: 2, kind: 'answer', text: answer },
];
const tools = (list: { id: number; name: string; status: string }[]) => ({ generation: GENERATION, sequence: 1, tools: list });
const preview = (version: number, snapshot: Record<string, unknown> | null) => ({
  version,
  runId: RUN_ID,
  state: 'live',
  snapshot: snapshot === null ? null : { generation: GENERATION, sequence: 1, ...snapshot },
});

describe('preview checks', () => {
  it.each([
    ['a', null],
    ['é'.repeat(65_536), null],
    ['é'.repeat(65_537), 'text too long'],
    ['x'.repeat(131_073), 'text too long'],
    ['\u0001'.repeat(43_690), null],
    ['\u0001'.repeat(43_691), 'text too long as JSON'],
    ['a\uD800b', 'unpaired surrogate'],
    ['a\uDC00', 'unpaired surrogate'],
    ['😀'.repeat(10), null],
  ])('text %# → %s', (text, problem) => {
    expect(previewTextProblem(text)).toBe(problem);
  });

  it.each([
    ['version 1 text', preview(1, { text: 'Hello' }), true],
    ['version 1 with segments', preview(1, { text: 'Hello', segments: segments('Hello') }), false],
    ['no snapshot', preview(2, null), true],
    ['version 2 segments', preview(2, { text: 'Hi', segments: segments('Hi') }), true],
    ['last segment not the text', preview(2, { text: 'Hi', segments: segments('Ho') }), false],
    ['an answer before the last segment', preview(2, { text: 'Hi', segments: [{ id: 1, kind: 'answer', text: 'x' }, { id: 2, kind: 'answer', text: 'Hi' }] }), false],
    ['segment ids not rising', preview(2, { text: 'Hi', segments: [{ id: 2, kind: 'progress', text: 'x' }, { id: 2, kind: 'answer', text: 'Hi' }] }), false],
    ['segments together too long', preview(2, { text: 'x'.repeat(70_000), segments: segments('x'.repeat(70_000), 'y'.repeat(70_000)) }), false],
    ['version 3 tools', preview(3, { text: 'Hi', segments: segments('Hi'), tools: tools([{ id: 1, name: 'search', status: 'running' }, { id: 4, name: 'fetch', status: 'succeeded' }]) }), true],
    ['version 3 without tools', preview(3, { text: 'Hi', segments: segments('Hi'), tools: null }), true],
    ['tool ids falling', preview(3, { text: 'Hi', segments: segments('Hi'), tools: tools([{ id: 2, name: 'search', status: 'running' }, { id: 1, name: 'read', status: 'running' }]) }), false],
    ['an unknown tool', preview(3, { text: 'Hi', segments: segments('Hi'), tools: tools([{ id: 1, name: 'browser', status: 'running' }]) }), false],
    ['65 tools', preview(3, { text: 'Hi', segments: segments('Hi'), tools: tools(Array.from({ length: 65 }, (_, index) => ({ id: index + 1, name: 'tool', status: 'running' }))) }), false],
    ['sequence beyond 2^53 − 1', { ...preview(1, { text: 'Hi' }), snapshot: { generation: GENERATION, sequence: 2 ** 53, text: 'Hi' } }, false],
  ])('%s: accepted %s', (_, value, accepted) => {
    expect(previewSchema.safeParse(value).success).toBe(accepted);
  });
});
