/// <reference types="vitest/config" />
import { execFileSync } from 'node:child_process';

import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The build identifier: 12 hex digits of the commit (zeros without git) and the build's UTC
// time, handed to the page as an environment setting.
function buildId(): string {
  let commit = '';
  try {
    commit = execFileSync('git', ['rev-parse', 'HEAD'], {
      cwd: import.meta.dirname,
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    })
      .trim()
      .slice(0, 12)
      .toLowerCase();
  } catch {
    // Not a checkout, or no git: the zeros below.
  }
  return `${/^[0-9a-f]{12}$/.test(commit) ? commit : '0'.repeat(12)}-${new Date().toISOString()}`;
}

process.env.VITE_BUILD_ID ??= buildId();

export default defineConfig({
  plugins: [react()],
  server: {
    fs: {
      // The locale manifest is the native side's own file, read from where it lives.
      allow: ['.', '../src/app/locales'],
    },
  },
  build: {
    // The engine of the desktop framework's web views.
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    // Every file stays a file of its own in the embedded table; nothing becomes a data URL.
    assetsInlineLimit: 0,
  },
  test: {
    // A test file's first test also pays for its imports, which a busy machine makes slow.
    testTimeout: 15_000,
  },
});
