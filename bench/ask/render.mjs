// Rendering a streamed answer: an answer growing to 32,000 characters over 1,000 deltas, the
// whole markdown rendered again after every delta, as the Ask window does. Prints the time per
// delta; past 16 ms (a frame) the finished blocks should be rendered once and only the last
// one again.
//
//   node bench/ask/render.mjs [--length 32000] [--deltas 1000] [--runs 3] [--references]
//
// --references: the answer opens with a link definition and a footnote that every block then
// uses, so every block is read against the answer's definitions.
//
// The interface's modules are loaded through Vite from web/ (its packages must be installed);
// the DOM is jsdom's. Times are wall-clock medians of the runs, in milliseconds.

import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';

import { median } from '../lib/process_tree.mjs';
import { webModules } from '../lib/web_modules.mjs';

const { values } = parseArgs({
  options: {
    length: { type: 'string', default: '32000' },
    deltas: { type: 'string', default: '1000' },
    runs: { type: 'string', default: '3' },
    references: { type: 'boolean', default: false },
  },
});
const length = Number(values.length);
const deltas = Number(values.deltas);
const runs = Number(values.runs);
if (![length, deltas, runs].every((value) => Number.isInteger(value) && value > 0)) {
  console.error('--length, --deltas and --runs take positive integers');
  process.exit(2);
}

// jsdom's window as the page's globals, before any interface module loads.
const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
const webRequire = createRequire(join(webDir, 'package.json'));
const { JSDOM } = webRequire('jsdom');
const dom = new JSDOM('<!doctype html><html><body><div id="root"></div></body></html>', { url: 'http://localhost/' });
for (const name of ['window', 'document', 'navigator', 'Node', 'HTMLElement', 'Element', 'MutationObserver', 'getComputedStyle', 'localStorage', 'sessionStorage']) {
  Object.defineProperty(globalThis, name, { value: dom.window[name], configurable: true, writable: true });
}
globalThis.IS_REACT_ACT_ENVIRONMENT = false;

// An answer of every construct the chat renders, repeated to the length asked.
function answerText() {
  const block = [
    '## A heading for this piece of the answer',
    '',
    'A paragraph with **bold**, *italic*, `inline code` and [a link](https://example.com/page).',
    '',
    '- a bullet with some words in it',
    '- another bullet, a little longer than the first one',
    '',
    '| column | value |',
    '|---|---|',
    '| a | 1 |',
    '',
    '```js',
    'const answer = compute(42);',
    '```',
    '',
    ...(values.references ? ['See [the reference][ref] once more.[^note]', ''] : []),
  ].join('\n');
  const opening = values.references ? '[ref]: https://example.com/ref\n\n[^note]: Where it comes from.\n\n' : '';
  return (opening + block.repeat(Math.ceil(length / block.length))).slice(0, length);
}

const server = await webModules();
try {
  // React as Node loads it: the same copy the answer's module imports.
  const React = webRequire('react');
  const { createRoot } = webRequire('react-dom/client');
  const { flushSync } = webRequire('react-dom');
  const { default: AnswerMarkdown } = await server.load('/src/ask/markdown/AnswerMarkdown.tsx');

  const text = answerText();
  const step = Math.ceil(text.length / deltas);
  const perDelta = [];
  let worst = 0;
  for (let run = 0; run < runs; run += 1) {
    const container = document.createElement('div');
    document.body.append(container);
    const root = createRoot(container);
    const times = [];
    for (let end = step; end < text.length + step; end += step) {
      const shown = text.slice(0, Math.min(end, text.length));
      const started = performance.now();
      flushSync(() => root.render(React.createElement(AnswerMarkdown, { text: shown })));
      times.push(performance.now() - started);
    }
    root.unmount();
    container.remove();
    perDelta.push(times.reduce((sum, time) => sum + time, 0) / times.length);
    worst = Math.max(worst, ...times);
  }
  console.log(`answer: ${text.length} characters over ${Math.ceil(text.length / step)} deltas, runs: ${runs}`);
  console.log(`per delta: median ${median(perDelta).toFixed(2)} ms, slowest delta ${worst.toFixed(1)} ms`);
} finally {
  await server.close();
}
