import { after } from 'node:test';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { encodeUnsignedJwt } from '../lib/auth/jwt.mjs';
import { startServer } from '../server.mjs';

export const SECRET = 'test-secret-for-signing';
export const PAGE_ORIGIN = 'zorlan://localhost';

/**
 * Starts a server on a free loopback port, stopped when the test file ends
 * (call it at the top level of the file).
 * @param {import('../lib/start-server.mjs').ServerOptions} [options]
 */
export async function startTestServer(options = {}) {
  const server = await startServer({ port: 0, testMode: true, tokenSecret: SECRET, ...options });
  after(() => server.close());
  return server;
}

/** A fresh folder, removed when the test file ends. */
export async function temporaryFolder() {
  const folder = await mkdtemp(join(tmpdir(), 'backend-test-'));
  after(() => rm(folder, { recursive: true, force: true }));
  return folder;
}

/**
 * One request; the answer's status, headers and body (parsed when it is JSON).
 * @param {string} url
 * @param {{method?: string, token?: string, headers?: Record<string, string>, body?: unknown}} [init]
 */
export async function call(url, { method = 'GET', token, headers = {}, body } = {}) {
  const response = await fetch(url, {
    method,
    headers: {
      ...(token !== undefined && { Authorization: `Bearer ${token}` }),
      ...(body !== undefined && { 'Content-Type': 'application/json' }),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let json;
  try {
    json = text === '' ? undefined : JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: response.status, headers: response.headers, text, json };
}

/** @param {string} baseUrl @param {string} uid @param {number} [expiresInSeconds] */
export async function issueToken(baseUrl, uid, expiresInSeconds) {
  const answer = await call(`${baseUrl}/__test/tokens`, {
    method: 'POST',
    body: { uid, ...(expiresInSeconds !== undefined && { expiresInSeconds }) },
  });
  if (answer.status !== 200) throw new Error(`token issue failed: ${answer.text}`);
  return /** @type {string} */ (answer.json.token);
}

/** @param {string} baseUrl @param {string} uid @param {unknown[]} pets */
export async function putPets(baseUrl, uid, pets) {
  const answer = await call(`${baseUrl}/__test/accounts/${uid}/pets`, { method: 'PUT', body: { pets } });
  if (answer.status !== 200) throw new Error(`putting pets failed: ${answer.text}`);
  return answer.json.pets;
}

/** Answers the override's id. @param {string} baseUrl @param {Record<string, unknown>} override */
export async function addOverride(baseUrl, override) {
  const answer = await call(`${baseUrl}/__test/overrides`, { method: 'POST', body: override });
  if (answer.status !== 200) throw new Error(`override failed: ${answer.text}`);
  return /** @type {number} */ (answer.json.id);
}

/**
 * An ID token as the identity service's Auth emulator issues it: unsigned,
 * times in seconds, the uid in `sub` and `user_id`.
 * @param {string} project
 * @param {{uid?: string, issuedAt?: number, lifetimeSeconds?: number, claims?: Record<string, unknown>}} [options]
 */
export function emulatorToken(project, { uid = 'emulatorUid0123456789abcdefgh', issuedAt = Date.now(), lifetimeSeconds = 3600, claims = {} } = {}) {
  const iat = Math.floor(issuedAt / 1000);
  return encodeUnsignedJwt({
    name: 'Robin Tester',
    email: 'robin.tester.google@example.com',
    email_verified: true,
    auth_time: iat,
    user_id: uid,
    firebase: { identities: { 'google.com': ['109876543210987654321'] }, sign_in_provider: 'google.com' },
    iat,
    exp: iat + lifetimeSeconds,
    aud: project,
    iss: `https://securetoken.google.com/${project}`,
    sub: uid,
    ...claims,
  });
}
