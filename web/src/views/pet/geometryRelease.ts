// Ends the native geometry lease once the pet is really on screen again. When the native side
// changes the pet window's frame it covers the pet with a still image and asks this page to
// release it; dropping the cover before the page has re-rendered at the new size would show an
// empty stage, so the page waits for its own drawing and then for the window server's evidence.
import { z } from 'zod';

import { checkedHandler, errorText, type InvokeArgs, type ListenerScope } from '../../frame/bridge';
import { afterFrames } from '../../frame/media/afterFrames';
import type { DrawnStage } from './rendererReadiness';

export const GEOMETRY_SNAPSHOT_RELEASE_EVENT = 'pet-window://geometry-snapshot-release';
export const LEASE_ACTIVE_COMMAND = 'is_pet_snapshot_lease_active';
export const STAGE_EVIDENCE_COMMAND = 'get_pet_stage_surface_evidence';
export const FINISH_GEOMETRY_COMMAND = 'finish_pet_geometry_transition';
// The native lease ends by itself after this long; waiting past it is pointless.
export const GEOMETRY_LEASE_TIMEOUT_MS = 20_000;
export const EVIDENCE_POLL_MS = 50;

export const geometryReleaseSchema = z.strictObject({
  generation: z.int().min(1).max(Number.MAX_SAFE_INTEGER),
  traceId: z.string().min(1),
});

export type GeometryReleaseRequest = z.infer<typeof geometryReleaseSchema>;

// Only the judgement is read; the pixel counts are for the native logs.
const evidenceSchema = z.object({
  supported: z.boolean(),
  petWindowOnActiveSpace: z.boolean(),
  stageHasVisiblePixels: z.boolean(),
  stageHasTransparentContent: z.boolean(),
});

type StageEvidence = z.infer<typeof evidenceSchema>;

export type Invoke = (command: string, args?: InvokeArgs) => Promise<unknown>;

// Calls `done` once the pet is drawn at the window's current size; returns a cancel function.
export type PresentedWaiter = (done: () => void) => () => void;

export interface GeometryReleaseOptions {
  readonly invoke: Invoke;
  readonly waitPresented: PresentedWaiter;
}

// Without the capability the native side cannot judge the stage, so the page's own drawing
// has to do.
function stageShown(evidence: StageEvidence): boolean {
  return (
    !evidence.supported ||
    (evidence.petWindowOnActiveSpace &&
      evidence.stageHasVisiblePixels &&
      evidence.stageHasTransparentContent)
  );
}

// One release in progress. `ended`: the page is gone, nothing more is sent. `expired`: the
// lease timed out, so no more waiting; a finish already decided on still goes out.
class Job {
  ended = false;
  expired = false;
  private interrupt: (() => void) | null = null;
  private readonly deadline: ReturnType<typeof setTimeout>;

  constructor() {
    this.deadline = setTimeout(() => {
      this.expired = true;
      this.interrupt?.();
    }, GEOMETRY_LEASE_TIMEOUT_MS);
  }

  // Resolves to true once `start` calls back, to false when the job stops first.
  pause(start: (done: () => void) => () => void): Promise<boolean> {
    return new Promise((resolve) => {
      if (this.ended || this.expired) {
        resolve(false);
        return;
      }
      let settled = false;
      let cancel: (() => void) | null = null;
      const settle = (done: boolean) => {
        if (settled) {
          return;
        }
        settled = true;
        this.interrupt = null;
        if (!done) {
          cancel?.();
        }
        resolve(done);
      };
      this.interrupt = () => settle(false);
      cancel = start(() => settle(true));
    });
  }

  stop(): void {
    this.ended = true;
    this.close();
    this.interrupt?.();
  }

  close(): void {
    clearTimeout(this.deadline);
  }
}

function sleep(ms: number): (done: () => void) => () => void {
  return (done) => {
    const timer = setTimeout(done, ms);
    return () => clearTimeout(timer);
  };
}

export class GeometryRelease {
  // Keyed by generation: a repeated event for one still in progress changes nothing.
  private readonly jobs = new Map<number, Job>();
  private disposed = false;

  constructor(private readonly options: GeometryReleaseOptions) {}

  listen(scope: ListenerScope): Promise<boolean> {
    return scope.listen(
      GEOMETRY_SNAPSHOT_RELEASE_EVENT,
      checkedHandler(
        geometryReleaseSchema,
        (request) => this.handle(request),
        '[pet] ignored an unreadable geometry release',
      ),
    );
  }

  handle(request: GeometryReleaseRequest): void {
    if (this.disposed || this.jobs.has(request.generation)) {
      return;
    }
    const job = new Job();
    this.jobs.set(request.generation, job);
    void this.run(job, request).finally(() => {
      job.close();
      if (this.jobs.get(request.generation) === job) {
        this.jobs.delete(request.generation);
      }
    });
  }

  dispose(): void {
    this.disposed = true;
    for (const job of this.jobs.values()) {
      job.stop();
    }
    this.jobs.clear();
  }

  private async run(job: Job, { generation, traceId }: GeometryReleaseRequest): Promise<void> {
    const lease = { owner: 'geometry', generation };
    const held = await this.call(job, traceId, LEASE_ACTIVE_COMMAND, lease, z.boolean());
    if (held?.value !== true) {
      return;
    }
    if (!(await job.pause(this.options.waitPresented))) {
      this.gaveUp(job, traceId);
      return;
    }
    // The first answer under a cover only uncovers the pet window beneath it; later ones
    // measure what the page drew.
    for (;;) {
      const evidence = await this.call(job, traceId, STAGE_EVIDENCE_COMMAND, {}, evidenceSchema);
      if (evidence === null) {
        return;
      }
      if (job.expired) {
        this.gaveUp(job, traceId);
        return;
      }
      if (stageShown(evidence.value)) {
        break;
      }
      if (!(await job.pause(sleep(EVIDENCE_POLL_MS)))) {
        this.gaveUp(job, traceId);
        return;
      }
    }

    const finish = { traceId, snapshotGeneration: generation };
    if ((await this.call(job, traceId, FINISH_GEOMETRY_COMMAND, finish, z.unknown())) === null) {
      return;
    }
    const still = await this.call(job, traceId, LEASE_ACTIVE_COMMAND, lease, z.boolean());
    if (still?.value === true) {
      await this.call(job, traceId, FINISH_GEOMETRY_COMMAND, finish, z.unknown());
    }
  }

  // null when the call failed (logged once) or the page ended meanwhile.
  private async call<T>(
    job: Job,
    traceId: string,
    command: string,
    args: InvokeArgs,
    schema: z.ZodType<T>,
  ): Promise<{ value: T } | null> {
    if (job.ended) {
      return null;
    }
    let answer: unknown;
    try {
      answer = await this.options.invoke(command, args);
    } catch (error) {
      if (!job.ended) {
        console.warn(
          `[pet] geometry release ${traceId} stopped: ${command} failed: ${errorText(error)}`,
        );
      }
      return null;
    }
    if (job.ended) {
      return null;
    }
    const parsed = schema.safeParse(answer);
    if (!parsed.success) {
      console.warn(`[pet] geometry release ${traceId} stopped: unexpected answer to ${command}`);
      return null;
    }
    return { value: parsed.data };
  }

  private gaveUp(job: Job, traceId: string): void {
    if (!job.ended) {
      console.warn(`[pet] geometry release ${traceId} gave up: the pet was not shown in time`);
    }
  }
}

// Says when the pet is on screen at the window's current size: its drawing is presented and
// two animation frames have passed since the latest size change, so the new layout was
// painted. A waiter also lets two frames pass of its own, since the release may arrive just
// before the size change that caused it.
export class PresentationGate {
  private presented = false;
  // False until the first resized(): the page reports its first size too.
  private settled = false;
  private cancelSettle: (() => void) | null = null;
  private readonly waiters = new Set<{ framesPassed: boolean; readonly done: () => void }>();
  private disposed = false;

  drawn(stage: DrawnStage): void {
    this.presented = stage === 'presented';
    this.flush();
  }

  resized(): void {
    if (this.disposed) {
      return;
    }
    this.settled = false;
    this.cancelSettle?.();
    this.cancelSettle = afterFrames(2, () => {
      this.cancelSettle = null;
      this.settled = true;
      this.flush();
    });
  }

  readonly wait: PresentedWaiter = (done) => {
    const waiter = { framesPassed: false, done };
    this.waiters.add(waiter);
    const cancelFrames = afterFrames(2, () => {
      waiter.framesPassed = true;
      this.flush();
    });
    return () => {
      cancelFrames();
      this.waiters.delete(waiter);
    };
  };

  dispose(): void {
    this.disposed = true;
    this.cancelSettle?.();
    this.waiters.clear();
  }

  private flush(): void {
    if (this.disposed || !this.presented || !this.settled) {
      return;
    }
    for (const waiter of [...this.waiters]) {
      if (waiter.framesPassed) {
        this.waiters.delete(waiter);
        waiter.done();
      }
    }
  }
}
