// The main window's heartbeat drain: reads the native samples, cuts them at local midnights,
// has the native side fold them into daily batches, and sends each waiting batch as
// "app_heartbeat". A batch the analytics service took is acknowledged, and the drain runs
// again (outside the heartbeat queue).
import { acceptBatches, acceptSamples, type HeartbeatBatch } from './heartbeatRecords';
import { dayParts, localDate } from './localDays';

export interface HeartbeatDrainDeps {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  // True when the analytics service took the batch.
  send(batch: HeartbeatBatch): Promise<boolean>;
  isOnline(): boolean;
  now(): number;
}

export interface HeartbeatDrainer {
  drain(flush: boolean): Promise<void>;
}

export function createHeartbeatDrainer(deps: HeartbeatDrainDeps): HeartbeatDrainer {
  let lastDrainedDay = localDate(deps.now());
  const inFlight = new Set<string>();

  async function drain(flush: boolean): Promise<void> {
    const today = localDate(deps.now());
    const samples = acceptSamples(
      await deps.invoke('read_app_heartbeat_samples', { settle: today !== lastDrainedDay }),
    );
    if (samples === null) {
      throw new Error('Invalid native heartbeat samples');
    }
    const batches = acceptBatches(
      await deps.invoke('prepare_app_heartbeat_batches', {
        parts: samples.flatMap(dayParts),
        today,
        flushCurrent: flush,
      }),
    );
    if (batches === null) {
      throw new Error('Invalid native heartbeat batches');
    }
    lastDrainedDay = today;
    for (const batch of batches) {
      void sendBatch(batch, flush);
    }
  }

  async function sendBatch(batch: HeartbeatBatch, flush: boolean): Promise<void> {
    const id = batch.usageSessionId;
    if (inFlight.has(id) || !deps.isOnline()) {
      return;
    }
    inFlight.add(id);
    try {
      if (!(await deps.send(batch))) {
        return; // it waits on the native side for the next drain
      }
      await deps.invoke('acknowledge_app_heartbeat_batch', { batchId: id });
      await drain(flush);
    } catch (error) {
      console.error('Heartbeat acknowledgment failed', error);
    } finally {
      inFlight.delete(id);
    }
  }

  return { drain };
}
