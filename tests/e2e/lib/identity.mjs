// The identity service's local emulator, as scripts/run starts it, on the loopback address the
// interface was built for.

import { openSync, closeSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { hasExited, start, stop } from './processes.mjs';
import { poll } from './wait.mjs';

const START = join(
  dirname(fileURLToPath(import.meta.url)),
  '..', '..', '..', 'backend', 'identity-emulator', 'start.mjs',
);
// The emulator loads a large tool first; a loaded machine needs a while.
const START_TIMEOUT_MS = 60000;

export const EMULATOR_PROJECT = 'demo-corvelle';

// The uid of the one account the emulator knows, read with its admin access.
export async function onlyAccountUid(identityUrl) {
  const admin = `${identityUrl}/identitytoolkit.googleapis.com/v1/projects/${EMULATOR_PROJECT}`;
  const answer = await fetch(`${admin}/accounts:batchGet?maxResults=10`, {
    headers: { Authorization: 'Bearer owner' },
  });
  if (answer.status !== 200) {
    const body = await answer.text();
    throw new Error(`the emulator's account list answered ${answer.status}: ${body}`);
  }
  const { users = [] } = await answer.json();
  if (users.length !== 1) {
    throw new Error(`the emulator knows ${users.length} accounts, not one`);
  }
  return users[0].localId;
}

export function builtEmulatorUrl() {
  const configured = (process.env.E2E_AUTH_EMULATOR_URL ?? '').trim().replace(/\/+$/, '');
  return configured === '' ? 'http://127.0.0.1:9099' : configured;
}

export async function startIdentityEmulator({ logDir, name = 'identity-emulator' }) {
  const url = new URL(builtEmulatorUrl());
  const logPath = join(logDir, `${name}.log`);
  const log = openSync(logPath, 'w');
  const emulator = start(process.execPath, [START, '--port', url.port || '80'], {
    stdio: ['ignore', log, log],
  });
  closeSync(log);
  const base = await poll(START_TIMEOUT_MS, 'the identity emulator to listen', () => {
    const text = readFileSync(logPath, 'utf8');
    const listening = /identity emulator listening on (\S+)/.exec(text);
    if (listening) return listening[1];
    if (hasExited(emulator)) {
      throw Object.assign(new Error(`the identity emulator exited: ${text.trim()}`), {
        fatal: true,
      });
    }
    return undefined;
  });
  return {
    url: base,
    // The emulator runs in a process group of its own; only a polite stop ends it with its tool.
    stop: async () => {
      try {
        process.kill(emulator.pid, 'SIGTERM');
      } catch {
        // Already gone.
      }
      await Promise.race([emulator.exited, new Promise((resolve) => setTimeout(resolve, 10000))]);
      await stop(emulator);
    },
  };
}
