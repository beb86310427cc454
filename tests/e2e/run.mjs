// Entry point: node run.mjs <path of the corvelle binary>
// Installs the suite's pinned packages when they are missing or older than the lock file, then
// runs the suite. E2E_OUTPUT_DIR names the folder for the screenshot and application logs.

import { spawnSync } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

function packagesAreCurrent() {
  const installed = join(here, 'node_modules', '.package-lock.json');
  return (
    existsSync(installed) &&
    statSync(installed).mtimeMs >= statSync(join(here, 'package-lock.json')).mtimeMs
  );
}

if (!packagesAreCurrent()) {
  const npm = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: here, stdio: 'inherit' });
  if (npm.status !== 0) {
    console.log('not ok - installing the suite\'s npm packages failed');
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
}

const { main } = await import('./suite.mjs');
process.exitCode = await main(process.argv.slice(2));
