// The local back end, started the way scripts/run starts it but with its test control API, on
// the loopback port the interface was built for.

import { openSync, closeSync, existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { hasExited, start, stop } from './processes.mjs';
import { poll } from './wait.mjs';

const SERVER = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'backend', 'server.mjs');
const START_TIMEOUT_MS = 15000;

// The address the interface was built for (E2E_API_BASE_URL, as the build's setting); the
// build's own default when it names none.
export function builtBackendUrl() {
  const configured = (process.env.E2E_API_BASE_URL ?? '').trim().replace(/\/+$/, '');
  return configured === '' ? 'http://127.0.0.1:8080' : configured;
}

// The key the build's plain loopback relay proves itself with (made at configure time), when the
// build has one: without it the page serves none of the relay's calls.
function relayKeyFile() {
  const folder = (process.env.E2E_BUILD_DIR ?? '').trim();
  const file = folder === '' ? '' : join(folder, 'device-relay-key', 'relay.key');
  return file !== '' && existsSync(file) ? file : undefined;
}

export async function startBackend({ logDir, name = 'backend', authEmulator, releasesDir }) {
  const relayKey = relayKeyFile();
  const url = new URL(builtBackendUrl());
  if (url.protocol !== 'http:' || !['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname)) {
    throw new Error(`the interface was built for ${url.origin}, not for a local back end`);
  }
  const logPath = join(logDir, `${name}.log`);
  const log = openSync(logPath, 'w');
  const server = start(
    process.execPath,
    [
      SERVER,
      '--test',
      '--host',
      url.hostname.replace(/^\[|\]$/g, ''),
      '--port',
      url.port || '80',
      ...(authEmulator ? ['--auth-emulator', authEmulator.url, '--project', authEmulator.project] : []),
      ...(releasesDir ? ['--releases', releasesDir] : []),
      ...(relayKey ? ['--relay-key', relayKey] : []),
    ],
    { stdio: ['ignore', log, log] },
  );
  closeSync(log);
  const base = await poll(START_TIMEOUT_MS, 'the back end to listen', () => {
    const text = readFileSync(logPath, 'utf8');
    const listening = /backend listening on (\S+)/.exec(text);
    if (listening) return listening[1];
    if (hasExited(server)) {
      throw Object.assign(new Error(`the back end exited: ${text.trim()}`), { fatal: true });
    }
    return undefined;
  });

  const control = async (method, path, body) => {
    const response = await fetch(`${base}/__test${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) {
      throw new Error(`${method} /__test${path}: ${response.status} ${await response.text()}`);
    }
    return response.json();
  };
  return {
    url: base,
    issueToken: async (uid) => (await control('POST', '/tokens', { uid })).token,
    setPets: (uid, pets) => control('PUT', `/accounts/${encodeURIComponent(uid)}/pets`, { pets }),
    received: async (path) =>
      (await control('GET', `/requests?path=${encodeURIComponent(path)}`)).requests,
    diagnostics: async () => (await control('GET', '/diagnostics')).records,
    publishRelease: (species, release) => control('POST', `/releases/${species}`, release),
    // New bytes for a pet's media file at the same address, as a republished asset.
    republishPetMedia: (petId, file, bytes) =>
      control('PUT', `/media/pets/${petId}/${file}`, { base64: bytes.toString('base64') }),
    deviceRelay: deviceRelayControl(control),
    // GETs of `path` answer a large body one byte a second from now on: a transfer that never
    // ends in a test's time.
    trickle: (path) => control('POST', '/overrides', { method: 'GET', path, trickle: true }),
    // The release the update feed offers (null: none), as scripts/package wrote it, and how its
    // payload misbehaves (none unless given).
    offerUpdate: (version, faults = {}) => control('POST', '/updates', { offer: version, faults }),
    // The wellness configuration served from now on (the next version when none is given).
    publishWellnessConfig: (config, version) =>
      control('PUT', '/wellness-config', { config, ...(version === undefined ? {} : { version }) }),
    // Every request the pages made so far.
    requests: async () => (await control('GET', '/requests')).requests,
    // What the file store stand-in received from the assistant's uploads.
    fileStoreUploads: async () => (await control('GET', '/file-store/received')).received,
    assistant: assistantControl(control),
    reminders: reminderControl(control),
    stop: () => stop(server),
  };
}

// The device relay's control calls (see the back end's README).
function deviceRelayControl(control) {
  const device = (id) => `/device-relay/devices/${encodeURIComponent(id)}`;
  return {
    devices: async () => (await control('GET', '/device-relay/devices')).devices,
    invoke: async (id, request) => (await control('POST', `${device(id)}/invocations`, request)).frame,
    push: async (id, push) => (await control('POST', `${device(id)}/pushes`, push)).frame,
    sendAuthError: async (id, code) =>
      (await control('POST', `${device(id)}/auth-errors`, { code })).frame,
    drop: (id) => control('DELETE', device(id)),
    behave: (flags) => control('PUT', '/device-relay/behaviour', flags),
    frames: async () => (await control('GET', '/device-relay/frames')).frames,
  };
}

// The reminders API's control calls (see the back end's README). Refusals and delays are
// forced answers of the two reminder paths; what was received is in `received(path)`.
function reminderControl(control) {
  const reminder = (uid, id) => `/reminders/${encodeURIComponent(uid)}/${encodeURIComponent(id)}`;
  return {
    snapshot: (uid) => control('GET', `/reminders/${encodeURIComponent(uid)}`),
    deleteElsewhere: (uid, id) => control('DELETE', reminder(uid, id)),
    editElsewhere: (uid, id, change) => control('PATCH', reminder(uid, id), change),
    addHistoryElsewhere: (uid, reminders, records) =>
      control('POST', `/reminders/${encodeURIComponent(uid)}/history`, { reminders, records }),
    refuseOperations: (status, message, times = 1) =>
      control('POST', '/overrides', {
        method: 'POST', path: '/api/reminders/operations', status, message, times,
      }),
    delay: (path, delayMs, times = 1) => control('POST', '/overrides', { path, delayMs, times }),
  };
}

// The stand-in assistant's control calls (see the back end's README).
function assistantControl(control) {
  return {
    hold: (hold) => control('PUT', '/assistant/hold', { hold }),
    turns: async () => (await control('GET', '/assistant/turns')).turns,
    release: (turnId, { count = 1, all = false } = {}) =>
      control('POST', `/assistant/turns/${encodeURIComponent(turnId)}/release`, { count, all }),
    dropSubscription: (subscriptionId) =>
      control('DELETE', `/assistant/subscriptions/${encodeURIComponent(subscriptionId)}`),
    dropSockets: async (uid) => (await control('DELETE', `/assistant/sockets/${encodeURIComponent(uid)}`)).dropped,
    tokenExpiredOnce: () => control('POST', '/assistant/token-expired-once'),
    settings: (settings) => control('PUT', '/assistant/settings', settings),
    received: async () => (await control('GET', '/assistant/received')).frames,
    reset: () => control('POST', '/assistant/reset'),
  };
}
