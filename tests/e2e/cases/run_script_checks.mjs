// What scripts/run checks before it builds or starts anything, and how it stops: started at
// login (the main window stays hidden), then started again while the application runs; stopped
// with a terminal's Ctrl-C; and started while another program holds one of the local services'
// ports. It runs on the build folder under test with that folder's own settings.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createConnection, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WINDOW_URLS, freePort, isolatedEnvironment } from '../lib/app.mjs';
import { invoke } from '../lib/bridge.mjs';
import { buildDirOf, scriptsRunEnvironment } from '../lib/build_folder.mjs';
import { descendantsOf, isAlive, start, stop } from '../lib/processes.mjs';
import { RUN_SCRIPT, startWithRunScript } from '../lib/run_script.mjs';
import { group } from '../lib/runner.mjs';
import { poll, within } from '../lib/wait.mjs';

const SECOND_RUN_TIMEOUT_MS = 5000;
// A refusal comes before anything is installed or built.
const REFUSAL_TIMEOUT_MS = 10000;
// The application quits, then the emulator saves its accounts and both services stop.
const STOP_TIMEOUT_MS = 30000;

function servicesFolder(env) {
  return join(env.XDG_DATA_HOME, 'corvelle-local-backend');
}

async function mainIsVisible(run) {
  const answer = await invoke(await run.page(WINDOW_URLS.main), 'plugin:window|is_visible');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

// Runs scripts/run to its end; resolves to {code, signal, output}, within `ms`.
async function runToTheEnd(env, cwd, ms, what) {
  const run = start(RUN_SCRIPT, [], { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  run.child.stdout.on('data', (chunk) => {
    output += chunk;
  });
  run.child.stderr.on('data', (chunk) => {
    output += chunk;
  });
  try {
    return { ...(await within(ms, what, run.exited)), output };
  } catch (error) {
    await stop(run);
    throw new Error(`${error.message}\n--- its output ---\n${output}`);
  }
}

// A terminal's Ctrl-C: SIGINT to scripts/run's process group, the script and the application.
// Resolves to scripts/run's status and the processes it started that are left; the services run
// in sessions of their own, so after a stop that does not come, whatever is left is ended here.
async function pressCtrlC(run) {
  const started = [run.app.pid, ...descendantsOf(run.app.pid)];
  await run.disconnect();
  process.kill(-run.app.pid, 'SIGINT');
  try {
    const status = await within(STOP_TIMEOUT_MS, 'scripts/run to stop', run.app.exited);
    const left = await poll(5000, 'every process scripts/run started to end', () =>
      started.some(isAlive) ? undefined : [],
    ).catch(() => started.filter(isAlive));
    return { ...status, left };
  } catch (error) {
    for (const pid of started.filter(isAlive)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Gone meanwhile.
      }
    }
    throw error;
  }
}

// An account in the emulator, as a stand-in Google sign-in makes one; answers its uid.
async function signUpAtEmulator(identityUrl) {
  const credential = JSON.stringify({ sub: 'robin-tester', email: 'robin@example.com' });
  const answer = await fetch(
    `${identityUrl}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=demo-api-key`,
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        requestUri: 'http://localhost',
        returnSecureToken: true,
        postBody: `id_token=${encodeURIComponent(credential)}&providerId=google.com`,
      }),
    },
  );
  const json = await answer.json();
  assert.equal(answer.status, 200, JSON.stringify(json));
  return json.localId;
}

async function assertListenable(port) {
  const server = createServer();
  server.listen(port, '127.0.0.1');
  await once(server, 'listening');
  await new Promise((resolve) => server.close(resolve));
}

async function assertAccepts(port) {
  const socket = createConnection(port, '127.0.0.1');
  await within(5000, `a connection to ${port}`, once(socket, 'connect'));
  socket.destroy();
}

// Whether scripts/run can name the program on a port (it asks ss).
function hasSs() {
  return spawnSync('ss', ['-V'], { stdio: 'ignore' }).status === 0;
}

export function runScriptChecks(context) {
  const settings = scriptsRunEnvironment(buildDirOf(context.binary));
  const skipped = () => {
    if (settings.skip) {
      console.log(`    skipped: ${settings.skip}`);
    }
    return settings.skip !== undefined;
  };

  const again = group(
    'scripts/run, then scripts/run again',
    async () => {
      if (settings.skip) {
        return { value: {}, release: async () => {} };
      }
      const root = mkdtempSync(join(tmpdir(), 'zorlan-e2e-run-'));
      const state = { run: null };
      const release = async () => {
        await state.run?.stop();
        rmSync(root, { recursive: true, force: true });
      };
      try {
        const port = await freePort();
        const env = isolatedEnvironment(root, context.display, port, { loadAllPages: false });
        state.run = await startWithRunScript(context, 'run-script-first', env, port, [
          '--autostart',
        ]);
        return { value: { state, root }, release };
      } catch (error) {
        await release();
        throw error;
      }
    },
    [
      [
        'a second scripts/run exits 0 at once, brings the main window forward and touches no log',
        async ({ state, root }) => {
          if (skipped()) {
            return;
          }
          const { run } = state;
          assert.equal(await mainIsVisible(run), false, 'started at login: hidden');
          const folder = servicesFolder(run.env);
          const logs = ['backend.log', 'identity-emulator.log'].map((name) => join(folder, name));
          const before = logs.map((log) => readFileSync(log, 'utf8'));

          const second = await runToTheEnd(
            run.env,
            root,
            SECOND_RUN_TIMEOUT_MS,
            'the second scripts/run to exit',
          );
          assert.deepEqual(
            { code: second.code, signal: second.signal },
            { code: 0, signal: null },
            second.output,
          );
          assert.doesNotMatch(
            second.output,
            /Configuring|Build files|Local back end/,
            'nothing was built or started',
          );
          await poll(10000, 'the main window to become visible', async () =>
            (await mainIsVisible(run)) ? true : undefined,
          );
          assert.equal(run.app.exitedAt, undefined, 'the first scripts/run still runs');

          logs.forEach((log, index) => {
            const after = readFileSync(log, 'utf8');
            assert.ok(after.startsWith(before[index]), `${log} was rewritten:\n${after}`);
            const starts = after.match(/ listening on /g)?.length;
            assert.equal(starts, 1, `${log} names one start:\n${after}`);
          });
        },
      ],
      [
        'Ctrl-C quits the application, then stops the services; the emulator saves its accounts',
        async ({ state }) => {
          if (skipped()) {
            return;
          }
          const { run } = state;
          const uid = await signUpAtEmulator(run.services.identity);
          const stopped = await pressCtrlC(run);
          assert.equal(stopped.code, 0, 'the application quit cleanly');
          assert.deepEqual(stopped.left, [], 'no process of the run is left');
          for (const url of [run.services.backend, run.services.identity]) {
            await assertListenable(Number(new URL(url).port));
          }
          const saved = join(servicesFolder(run.env), 'identity-emulator', 'export');
          const accounts = JSON.parse(
            readFileSync(join(saved, 'auth_export', 'accounts.json'), 'utf8'),
          );
          assert.deepEqual(
            accounts.users?.map((account) => account.localId),
            [uid],
          );
        },
      ],
    ],
  );

  const portTaken = group(
    "scripts/run while another program holds a local service's port",
    async () => ({ value: context, release: async () => {} }),
    [
      [
        'it names the port and its variable, exits 1 before building, and leaves the program alone',
        async ({ display }) => {
          if (skipped()) {
            return;
          }
          const cases = [
            ['ZORLAN_BACKEND_PORT', 'local back end', 'backend.log'],
            ['ZORLAN_AUTH_EMULATOR_PORT', 'identity emulator', 'identity-emulator.log'],
          ];
          for (const [variable, service, logName] of cases) {
            const port = Number(settings.env[variable]);
            const root = mkdtempSync(join(tmpdir(), 'zorlan-e2e-port-'));
            const holder = createServer((socket) => socket.end());
            try {
              const env = { ...isolatedEnvironment(root, display, 0), ...settings.env };
              // The program's own file where the service's log would go.
              const folder = servicesFolder(env);
              mkdirSync(folder, { recursive: true });
              const owned = join(folder, logName);
              writeFileSync(owned, "the other program's own log\n");
              holder.listen(port, '127.0.0.1');
              await once(holder, 'listening');

              const run = await runToTheEnd(env, root, REFUSAL_TIMEOUT_MS, `a refusal of ${port}`);
              assert.deepEqual(
                { code: run.code, signal: run.signal },
                { code: 1, signal: null },
                run.output,
              );
              assert.match(run.output, new RegExp(`${service}'s port ${port} is taken`));
              assert.match(run.output, new RegExp(`${variable}=\\d+ scripts/run`));
              if (hasSs()) {
                const named = new RegExp(`\\(node, pid ${process.pid}\\)`);
                assert.match(run.output, named, 'the program is named');
              }
              assert.doesNotMatch(run.output, /Configuring|Build files/, 'nothing was built');
              assert.equal(readFileSync(owned, 'utf8'), "the other program's own log\n");
              assert.ok(holder.listening);
              await assertAccepts(port);
            } finally {
              holder.close();
              rmSync(root, { recursive: true, force: true });
            }
          }
        },
      ],
    ],
  );

  return [again, portTaken];
}
