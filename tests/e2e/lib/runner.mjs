// A minimal runner: cases run one after another, grouped around a shared fixture, each bounded
// in time (a case may name a longer bound as `{timeoutMs}` after its body), and the run ends
// with the one summary line the build's test step reads.

import { within } from './wait.mjs';

const CASE_TIMEOUT_MS = 90000;

export function group(name, setup, cases) {
  return { name, setup, cases };
}

function describe(error) {
  return (error && error.stack) || String(error);
}

function indent(text) {
  return text
    .split('\n')
    .map((line) => `    ${line}`)
    .join('\n');
}

// Runs every group; a group whose fixture fails to come up fails all of its cases.
export async function runGroups(groups) {
  let passed = 0;
  let failed = 0;
  for (const { name, setup, cases } of groups) {
    console.log(`# ${name}`);
    let fixture;
    try {
      fixture = await within(CASE_TIMEOUT_MS, `setting up "${name}"`, setup());
    } catch (error) {
      for (const [caseName] of cases) {
        console.log(`not ok - ${caseName}`);
        failed += 1;
      }
      console.log(indent(`setup failed: ${describe(error)}`));
      continue;
    }
    try {
      for (const [caseName, body, options] of cases) {
        const started = performance.now();
        try {
          await within(options?.timeoutMs ?? CASE_TIMEOUT_MS, caseName, body(fixture.value));
          passed += 1;
          console.log(`ok - ${caseName} (${Math.round(performance.now() - started)} ms)`);
        } catch (error) {
          failed += 1;
          console.log(`not ok - ${caseName}`);
          console.log(indent(describe(error)));
        }
      }
    } finally {
      await fixture.release();
    }
  }
  return { passed, failed };
}
