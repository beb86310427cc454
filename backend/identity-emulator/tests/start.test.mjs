import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import { createServer } from 'node:net';
import { once } from 'node:events';
import { setTimeout as sleep } from 'node:timers/promises';
import { LISTENING, descendantsOf, freePort, isAlive, missingEmulator, runStart, temporaryFolder } from './support.mjs';

/** @param {number[]} pids */
async function allGone(pids) {
  for (let i = 0; i < 50 && pids.some(isAlive); i += 1) await sleep(100);
  return pids.filter(isAlive);
}

describe('start.mjs', { skip: missingEmulator, timeout: 120_000 }, () => {
  for (const signal of /** @type {const} */ (['SIGTERM', 'SIGINT'])) {
    test(`prints one line once the Auth emulator answers, and ${signal} stops it and all it started`, async () => {
      const temporary = await temporaryFolder();
      // Another process may take a free port before the emulator does (tests run side by
      // side); only that case is tried again, with another port.
      let port;
      let run;
      let line;
      for (let attempt = 0; attempt < 3; attempt += 1) {
        port = await freePort();
        run = runStart(['--port', String(port)], { temporary });
        line = await run.ready;
        if (line !== undefined || !run.output().stderr.includes(`port ${port} is in use`)) break;
        await run.exited;
      }
      const match = LISTENING.exec(String(line));
      assert.ok(match, `listening line: ${line}\n${run.output().stderr}`);
      assert.equal(match[2], String(port));

      const root = await (await fetch(`${match[1]}/`)).json();
      assert.equal(root.authEmulator.ready, true);
      const config = await fetch(`${match[1]}/emulator/v1/projects/demo-corvelle/config`);
      assert.equal(config.status, 200, 'the project is demo-corvelle');
      const started = descendantsOf(/** @type {number} */ (run.child.pid));
      assert.ok(started.length >= 1, 'the CLI runs as a child');
      assert.equal((await readdir(temporary)).length, 1, 'its own folder in the temporary folder');

      run.child.kill(signal);
      assert.deepEqual(await run.exited, { code: 0, signal: null });
      assert.deepEqual(await allGone(started), [], 'no process it started is left');
      await assert.rejects(fetch(`${match[1]}/`), 'the port is closed');
      assert.deepEqual(await readdir(temporary), [], 'its folder is removed');
      assert.equal(run.output().stdout, `${line}\n`, 'exactly one line on stdout');
    });
  }

  test('reports an emulator that dies on its own and exits with a failure', async () => {
    const temporary = await temporaryFolder();
    const run = runStart(['--port', String(await freePort())], { temporary });
    assert.match(String(await run.ready), LISTENING);
    const [cli] = descendantsOf(/** @type {number} */ (run.child.pid));
    process.kill(cli, 'SIGKILL');
    assert.deepEqual(await run.exited, { code: 1, signal: null });
    assert.match(run.output().stderr, /stopped unexpectedly/);
    assert.deepEqual(await readdir(temporary), [], 'its folder is removed');
  });

  test('refuses a port in use, and bad arguments, without printing the line', async () => {
    const busy = createServer();
    busy.listen({ port: 0, host: '127.0.0.1' });
    await once(busy, 'listening');
    const { port } = /** @type {import('node:net').AddressInfo} */ (busy.address());
    try {
      const cases = [
        { args: ['--port', String(port)], code: 1, error: /port \d+ is in use/ },
        { args: ['--port', '0'], code: 2, error: /--port/ },
        { args: ['--port', '70000'], code: 2, error: /--port/ },
        { args: ['--port', 'ninety'], code: 2, error: /--port/ },
        { args: ['--project', 'demo-other'], code: 2, error: /project/ },
        { args: ['--data', ''], code: 2, error: /--data needs a folder/ },
        { args: ['--data'], code: 2, error: /--data/ },
      ];
      for (const { args, code, error } of cases) {
        const run = runStart(args);
        assert.equal(await run.ready, undefined, args.join(' '));
        assert.equal((await run.exited).code, code, args.join(' '));
        assert.equal(run.output().stdout, '', args.join(' '));
        assert.match(run.output().stderr, error, args.join(' '));
      }
    } finally {
      busy.close();
    }
  });
});
