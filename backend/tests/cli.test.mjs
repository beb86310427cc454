import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { signToken } from '../lib/auth/token-format.mjs';
import { startServer } from '../server.mjs';
import { runScript } from './child-process.mjs';
import { call } from './support.mjs';

const SERVER = fileURLToPath(new URL('../server.mjs', import.meta.url));
const LISTENING = /^backend listening on http:\/\/127\.0\.0\.1:(\d+)$/;

/** @type {Set<import('node:child_process').ChildProcess>} */
const children = new Set();
// A failed assertion must not leave a server running and the test run waiting on it.
after(() => {
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
});

/**
 * Runs the command; `ready` settles with the first stdout line (or the exit).
 * @param {string[]} args @param {Record<string, string>} [env]
 */
function run(args, env = {}) {
  return runScript(SERVER, args, { ...process.env, ZORLAN_BACKEND_TOKEN_SECRET: '', ...env }, children);
}

/** @param {string} secret */
const tokenFor = (secret) => signToken({ uid: 'u1', iat: Date.now(), exp: Date.now() + 60_000 }, secret);

describe('command line', { timeout: 120_000 }, () => {
  test('prints one listening line, takes the secret from the environment, and stops on SIGTERM', async () => {
    const secret = 'environment-secret-value';
    const server = run(['--port', '0', '--test'], { ZORLAN_BACKEND_TOKEN_SECRET: secret });
    const line = await server.ready;
    const port = LISTENING.exec(String(line))?.[1];
    assert.ok(port, `listening line: ${line}`);
    const base = `http://127.0.0.1:${port}`;

    const token = tokenFor(secret);
    assert.equal((await call(`${base}/api/pets`, { token })).status, 200);
    assert.equal((await call(`${base}/__test/requests`)).status, 200, 'test mode is on');

    server.child.kill('SIGTERM');
    assert.deepEqual(await server.exited, { code: 0, signal: null });
    const { stdout, stderr } = server.output();
    assert.equal(stdout, `${line}\n`, 'exactly one line on stdout');
    assert.equal(`${stdout}${stderr}`.includes(secret), false, 'the secret is never printed');
    assert.equal(`${stdout}${stderr}`.includes(token), false, 'tokens are never printed');
  });

  test('takes the secret from --token-secret and has no control API without --test; SIGINT stops it', async () => {
    const server = run(['--port', '0', '--token-secret', 'flag-secret']);
    const port = LISTENING.exec(String(await server.ready))?.[1];
    assert.ok(port);
    const base = `http://127.0.0.1:${port}`;
    assert.equal((await call(`${base}/api/pets`, { token: tokenFor('flag-secret') })).status, 200);
    assert.equal((await call(`${base}/api/pets`, { token: tokenFor('another-secret') })).status, 401);
    assert.equal((await call(`${base}/__test/requests`)).status, 404);

    server.child.kill('SIGINT');
    assert.equal((await server.exited).code, 0);
  });

  test('refuses hosts that are not loopback, and bad arguments, before listening', async () => {
    const cases = [
      { args: ['--host', '0.0.0.0'], error: /loopback/ },
      { args: ['--host', '::'], error: /loopback/ },
      { args: ['--host', '192.168.1.10'], error: /loopback/ },
      { args: ['--host', 'example.com'], error: /loopback/ },
      { args: ['--port', 'eighty'], error: /--port/ },
      { args: ['--port', '70000'], error: /--port/ },
      { args: ['--verbose'], error: /verbose/ },
    ];
    for (const { args, error } of cases) {
      const server = run(['--port', '0', ...args]);
      assert.equal(await server.ready, undefined, args.join(' '));
      assert.equal((await server.exited).code, 2, args.join(' '));
      const { stdout, stderr } = server.output();
      assert.equal(stdout, '', args.join(' '));
      assert.match(stderr, error, args.join(' '));
    }
  });

  test('startServer refuses hosts that are not loopback', async () => {
    for (const host of ['0.0.0.0', '::', '10.0.0.1', '::ffff:127.0.0.1']) {
      await assert.rejects(startServer({ port: 0, host }), /loopback/, host);
    }
    const server = await startServer({ port: 0, host: '127.0.0.2' });
    assert.match(server.url, /^http:\/\/127\.0\.0\.2:\d+$/);
    await server.close();
  });
});
