// What the application's process tree holds at one moment: its processes by kind (from their
// command lines) and their proportional set size.

import { readdirSync, readFileSync } from 'node:fs';

import { processTree, pssKiB } from '../lib/process_tree.mjs';

function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  } catch {
    return [];
  }
}

function parentPid(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return undefined;
  }
}

function typeOf(args) {
  return args.find((arg) => arg.startsWith('--type='))?.slice('--type='.length);
}

function threadNames(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).map((task) =>
      readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim(),
    );
  } catch {
    return [];
  }
}

// The web engine's helpers say what they are in --type=, except that a process forked by a
// zygote keeps the zygote's command line: among those, a renderer is told by its compositor
// thread. The root is the browser process (Qt runs the GPU and network services inside it).
export function processKind(pid, root) {
  if (pid === root) {
    return 'browser';
  }
  const args = commandLine(pid);
  const type = typeOf(args);
  if (!type) {
    return args.length === 0 ? 'gone' : 'other';
  }
  if (type === 'zygote') {
    if (typeOf(commandLine(parentPid(pid))) !== 'zygote') {
      return args.includes('--no-zygote-sandbox') ? 'zygote (unsandboxed)' : 'zygote';
    }
    return threadNames(pid).includes('Compositor') ? 'renderer' : 'zygote child';
  }
  if (type === 'utility') {
    const service = args.find((arg) => arg.startsWith('--utility-sub-type='));
    return service ? `utility (${service.split('=')[1].split('.').pop()})` : 'utility';
  }
  return type === 'gpu-process' ? 'gpu' : type;
}

// {pssMiB, processes, kinds: {kind: {count, pssMiB}}} of the tree under `root` now.
export function treeSnapshot(root) {
  const kinds = {};
  let total = 0;
  const pids = processTree(root);
  for (const pid of pids) {
    const kiB = pssKiB(pid);
    const kind = processKind(pid, root);
    const entry = (kinds[kind] ??= { count: 0, pssMiB: 0 });
    entry.count += 1;
    entry.pssMiB += kiB / 1024;
    total += kiB;
  }
  return { pssMiB: total / 1024, processes: pids.length, kinds };
}

// "browser 1, renderer 4, zygote 1" in a fixed order, so runs line up; with `withPss`, each
// kind's share of the memory too.
export function describeKinds(kinds, { withPss = false } = {}) {
  return Object.entries(kinds)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([kind, { count, pssMiB }]) =>
      withPss ? `${kind} ${count}: ${pssMiB.toFixed(1)} MiB` : `${kind} ${count}`,
    )
    .join(', ');
}
