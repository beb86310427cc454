import { randomBytes } from 'node:crypto';
import { buildApp } from './app.mjs';
import { readEmulatorSettings } from './auth/emulator-settings.mjs';
import { readRelayProofKey } from './device-relay/proof.mjs';
import { loopbackAddress } from './loopback.mjs';
import { openStore } from './store.mjs';

export const SECRET_VARIABLE = 'ZORLAN_BACKEND_TOKEN_SECRET';

/**
 * @typedef {object} ServerOptions
 * @property {number} [port] 8080 by default; 0 picks a free port
 * @property {string} [host] a loopback address; 127.0.0.1 by default
 * @property {string} [dataFile] JSON file the data is loaded from and saved to
 * @property {boolean} [testMode] adds the test control API under /__test/
 * @property {string} [tokenSecret] else the environment's, else a random one
 * @property {string} [releasesDir] the folder of update releases (records and payloads) the feed offers
 * @property {number} [assistantPaceMs] the stand-in assistant's time between two turn events (60 ms)
 * @property {string} [relayKeyFile] PEM file of the P-256 key the device relay proves itself with
 * @property {import('./auth/emulator-settings.mjs').EmulatorSettings} [authEmulator] accept
 *   this Auth emulator's ID tokens (our test tokens then only in test mode) and add the stand-in
 *   sign-in pages
 */

/**
 * Starts the service and answers where it listens and how to stop it.
 * @param {ServerOptions} [options]
 * @returns {Promise<{url: string, port: number, close: () => Promise<void>}>}
 */
export async function startServer({
  port = 8080, host = '127.0.0.1', dataFile, testMode = false, tokenSecret, authEmulator, releasesDir, assistantPaceMs,
  relayKeyFile,
} = {}) {
  const address = loopbackAddress(host);
  const emulator = authEmulator && readEmulatorSettings(authEmulator.url, authEmulator.projectId);
  const secret = tokenSecret || process.env[SECRET_VARIABLE] || randomBytes(32).toString('base64url');
  const store = await openStore({ dataFile });
  const relayProofKey = relayKeyFile === undefined ? undefined : readRelayProofKey(relayKeyFile);
  const app = await buildApp({ store, secret, testMode, authEmulator: emulator, releasesDir, assistantPaceMs, relayProofKey });
  await app.listen({ port, host: address });
  const { port: actualPort } = /** @type {import('node:net').AddressInfo} */ (app.server.address());
  return {
    url: `http://${address.includes(':') ? `[${address}]` : address}:${actualPort}`,
    port: actualPort,
    close: async () => {
      await app.close();
      await store.flush();
    },
  };
}
