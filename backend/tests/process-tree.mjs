import { readdirSync, readFileSync } from 'node:fs';

/**
 * Every process below `pid`, from the kernel's own lists (one per thread): also those that left
 * its process group for one or a session of their own.
 * @param {number} pid @returns {number[]}
 */
export function descendantsOf(pid) {
  /** @type {number[]} */
  const children = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const listed = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8');
      children.push(...listed.split(' ').filter(Boolean).map(Number));
    }
  } catch {
    // Gone meanwhile; what was read stands.
  }
  return [...new Set(children)].flatMap((child) => [child, ...descendantsOf(child)]);
}

/** @param {number} pid */
export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
