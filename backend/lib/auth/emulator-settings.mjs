import { loopbackAddress } from '../loopback.mjs';

/** The identity service's project ids: 6 to 30 lower-case letters, digits and hyphens. */
const PROJECT_ID = /^[a-z][a-z0-9-]{4,28}[a-z0-9]$/;

/**
 * @typedef {{url: string, projectId: string}} EmulatorSettings
 */

/**
 * The Auth emulator whose ID tokens the service accepts, from --auth-emulator
 * and --project (both or neither). Its tokens are unsigned, so only an
 * emulator on this machine makes sense: any other address is refused.
 * @param {string | undefined} url
 * @param {string | undefined} projectId
 * @returns {EmulatorSettings | undefined}
 */
export function readEmulatorSettings(url, projectId) {
  if (url === undefined && projectId === undefined) return undefined;
  if (url === undefined) throw new Error('--project needs --auth-emulator');
  if (projectId === undefined) throw new Error('--auth-emulator needs --project');
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(`--auth-emulator must be a URL such as http://127.0.0.1:9099, not "${url}"`);
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
    throw new Error(`--auth-emulator must be an http URL, not "${url}"`);
  }
  try {
    loopbackAddress(parsed.hostname);
  } catch {
    throw new Error(`--auth-emulator must be on a loopback address (127.0.0.1, ::1, localhost), not "${url}"`);
  }
  if (!PROJECT_ID.test(projectId)) {
    throw new Error(`--project must be a project id (6 to 30 lower-case letters, digits and hyphens), not "${projectId}"`);
  }
  return { url: parsed.origin, projectId };
}
