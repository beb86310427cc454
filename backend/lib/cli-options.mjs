import { parseArgs } from 'node:util';
import { readEmulatorSettings } from './auth/emulator-settings.mjs';

/**
 * Reads the command line: [--port N] [--host H] [--data FILE] [--test] [--token-secret S]
 * [--auth-emulator URL --project ID] [--releases DIR] [--assistant-pace-ms N] [--relay-key FILE].
 * @param {string[]} argv
 * @returns {import('./start-server.mjs').ServerOptions}
 */
export function parseCliOptions(argv) {
  const { values } = parseArgs({
    args: argv,
    strict: true,
    allowPositionals: false,
    options: {
      port: { type: 'string' },
      host: { type: 'string' },
      data: { type: 'string' },
      test: { type: 'boolean' },
      'token-secret': { type: 'string' },
      'auth-emulator': { type: 'string' },
      project: { type: 'string' },
      releases: { type: 'string' },
      'assistant-pace-ms': { type: 'string' },
      'relay-key': { type: 'string' },
    },
  });
  /** @type {import('./start-server.mjs').ServerOptions} */
  const options = { testMode: values.test === true };
  if (values.port !== undefined) {
    if (!/^\d+$/.test(values.port) || Number(values.port) > 65535) {
      throw new Error(`--port must be a number from 0 to 65535, not "${values.port}"`);
    }
    options.port = Number(values.port);
  }
  if (values.host !== undefined) options.host = values.host;
  if (values.data !== undefined) options.dataFile = values.data;
  if (values['token-secret'] !== undefined) options.tokenSecret = values['token-secret'];
  if (values.releases !== undefined) options.releasesDir = values.releases;
  if (values['relay-key'] !== undefined) options.relayKeyFile = values['relay-key'];
  const pace = values['assistant-pace-ms'];
  if (pace !== undefined) {
    if (!/^\d{1,5}$/.test(pace)) throw new Error(`--assistant-pace-ms must be a number of milliseconds from 0 to 99999, not "${pace}"`);
    options.assistantPaceMs = Number(pace);
  }
  const emulator = readEmulatorSettings(values['auth-emulator'], values.project);
  if (emulator !== undefined) options.authEmulator = emulator;
  return options;
}
