// Orders the heartbeat work of the main window (identity splits, drains, the quit) so that
// two of them never overlap: each task starts once the previous one has settled, whatever its
// outcome.

// Reads the native heartbeat samples and sends the daily batches; a forced drain closes every
// open day, today's included. Tests that need no heartbeat use NO_HEARTBEAT_DRAIN.
export type HeartbeatDrain = (forced: boolean) => Promise<void>;

export const NO_HEARTBEAT_DRAIN: HeartbeatDrain = () => Promise.resolve();

export interface HeartbeatQueue {
  // Runs the task after everything queued before it; the promise settles as the task does.
  run<T>(task: () => T | Promise<T>): Promise<T>;
  // Queues a drain. Drains are forced until one of them succeeded; later ones only when asked.
  drain(options?: { force?: boolean }): Promise<void>;
  // The same drain, for a task already running on the queue (queuing it would wait for itself).
  drainWithinTask(options?: { force?: boolean }): Promise<void>;
}

export function createHeartbeatQueue(
  drainHeartbeat: HeartbeatDrain = NO_HEARTBEAT_DRAIN,
): HeartbeatQueue {
  let tail: Promise<unknown> = Promise.resolve();
  let drainedBefore = false;

  function run<T>(task: () => T | Promise<T>): Promise<T> {
    const next = tail.then(task, task) as Promise<T>;
    // The chain only orders tasks; a failure belongs to the task's own caller.
    tail = next.then(
      () => undefined,
      () => undefined,
    );
    return next;
  }

  async function drainWithinTask(options: { force?: boolean } = {}): Promise<void> {
    await drainHeartbeat(options.force === true || !drainedBefore);
    // The usage of the previous run goes out with the first drain that works.
    drainedBefore = true;
  }

  return {
    run,
    drain: (options) => run(() => drainWithinTask(options)),
    drainWithinTask,
  };
}
