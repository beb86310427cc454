import { spawn } from 'node:child_process';
import { once } from 'node:events';

/**
 * Runs a Node script as a child and keeps its output; `ready` settles with the first stdout
 * line, or undefined when the child exits first. The child joins `children`, which the caller
 * kills after its tests so that a failed assertion never leaves a server running.
 * @param {string} script @param {string[]} args @param {NodeJS.ProcessEnv} env
 * @param {Set<import('node:child_process').ChildProcess>} children
 */
export function runScript(script, args, env, children) {
  const child = spawn(process.execPath, [script, ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  children.add(child);
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (chunk) => { stdout += chunk; });
  child.stderr.setEncoding('utf8').on('data', (chunk) => { stderr += chunk; });
  const exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  const ready = new Promise((resolve) => {
    child.stdout.on('data', () => { if (stdout.includes('\n')) resolve(stdout.split('\n')[0]); });
    exited.then(() => resolve(undefined));
  });
  return { child, ready, exited, output: () => ({ stdout, stderr }) };
}
