import { realpathSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { parseCliOptions } from './lib/cli-options.mjs';
import { loopbackAddress } from './lib/loopback.mjs';
import { startServer } from './lib/start-server.mjs';

export { startServer };

async function main() {
  let options;
  try {
    options = parseCliOptions(process.argv.slice(2));
    loopbackAddress(options.host ?? '127.0.0.1');
  } catch (error) {
    console.error(`backend: ${/** @type {Error} */ (error).message}`);
    process.exitCode = 2;
    return;
  }
  let server;
  try {
    server = await startServer(options);
  } catch (error) {
    console.error(`backend: could not start: ${/** @type {Error} */ (error).message}`);
    process.exitCode = 1;
    return;
  }
  process.stdout.write(`backend listening on ${server.url}\n`);
  const stop = async () => {
    try {
      await server.close();
    } catch (error) {
      console.error('backend: error while stopping:', error);
      process.exitCode = 1;
    }
    process.exit();
  };
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);
}

if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
