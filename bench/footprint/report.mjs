// The printed side-by-side table: medians per configuration and the difference B − A.

import { median } from '../lib/process_tree.mjs';

// Each row: label, unit, digits, and how to read it off one run's result (null when missing).
export const ROWS = [
  ['exec → main page loaded', 'ms', 0, (r) => r.mainLoadedMs],
  ['exec → pet shown', 'ms', 0, (r) => r.petShownMs],
  ['PSS at 5 s', 'MiB', 1, (r) => r.early.pssMiB],
  ['PSS after settling', 'MiB', 1, (r) => r.settled.pssMiB],
  ['processes after settling', '', 0, (r) => r.settled.processes],
  ['idle CPU, pet animating', '% core', 2, (r) => r.cpuAnimatingPercent],
  ['idle CPU, pet still', '% core', 2, (r) => r.cpuStillPercent],
];

function medianOf(results, read) {
  const values = results.map(read).filter((value) => typeof value === 'number');
  return values.length === 0 ? null : median(values);
}

export function summarize(results) {
  return Object.fromEntries(ROWS.map(([label, , , read]) => [label, medianOf(results, read)]));
}

function cell(value, digits, signed = false) {
  if (value === null) {
    return '—';
  }
  const text = value.toFixed(digits);
  return signed && value > 0 ? `+${text}` : text;
}

function pad(text, width, left = false) {
  return left ? text.padEnd(width) : text.padStart(width);
}

// `configurations`: [{name, results}]; a second configuration adds the B − A column.
export function table(configurations, settleSeconds) {
  const medians = configurations.map((c) => summarize(c.results));
  const header = ['', ...configurations.map((c) => c.name)];
  if (configurations.length === 2) {
    header.push('B − A');
  }
  const lines = ROWS.map(([label, unit, digits]) => {
    const name = label.replace('after settling', `at ${settleSeconds} s`);
    const row = [unit ? `${name} (${unit})` : name];
    for (const m of medians) {
      row.push(cell(m[label], digits));
    }
    if (configurations.length === 2) {
      const [a, b] = medians.map((m) => m[label]);
      row.push(a === null || b === null ? '—' : cell(b - a, digits, true));
    }
    return row;
  });
  const widths = header.map((_, i) => Math.max(...[header, ...lines].map((r) => r[i].length)));
  return [header, ...lines]
    .map((row) => row.map((text, i) => pad(text, widths[i], i === 0)).join('   '))
    .join('\n');
}
