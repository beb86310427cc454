// A virtual X display of the suite's own; Xvfb picks a free display number itself.

import { start, stop } from './processes.mjs';
import { within } from './wait.mjs';

export async function startXvfb() {
  const args = ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'];
  const server = start('Xvfb', args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let stderr = '';
  server.child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const number = await within(
    15000,
    'Xvfb to report its display number',
    new Promise((resolve, reject) => {
      let text = '';
      server.child.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) {
          resolve(text.trim());
        }
      });
      server.exited.then(({ code, error }) =>
        reject(new Error(`Xvfb exited (${error ? error.message : code}): ${stderr.trim()}`)),
      );
    }),
  ).catch(async (error) => {
    await stop(server);
    throw error;
  });
  return { display: `:${number}`, stop: () => stop(server) };
}
