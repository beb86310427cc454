// An in-memory back end for the generation tests: a pet's state, the requests received, and
// revisions that a test raises as a notice would.
import type { GenerationApi } from '../generation/api';
import type { GenerationRequestBody, GenerationState, Job } from '../generation/schemas';

export const PET = '5b7c1d2e-3f40-4a51-8b62-7c83d94ea5f6';
let counter = 0;

function uuid(): string {
  counter += 1;
  return `00000000-0000-4000-8000-${counter.toString().padStart(12, '0')}`;
}

export function job(
  kind: Job['kind'],
  slot: string,
  status: Job['status'],
  providerConfig: Job['providerConfig'] = null,
  errorMessage?: string,
): Job {
  return {
    id: uuid(),
    petId: PET,
    kind,
    slot,
    status,
    attempts: 0,
    providerConfig,
    errorMessage,
    createdAt: '2026-12-01T00:00:00.000Z',
    updatedAt: '2026-12-01T00:00:00.000Z',
  };
}

export function pose(slot: string, version = 1): GenerationState['generatedPoses'][number] {
  return {
    id: uuid(),
    petId: PET,
    slot,
    poseNumber: Number(/^\d+/.exec(slot)?.[0] ?? 1) || 1,
    resultUrl: `https://media.test/${slot}.png`,
    storagePath: `pets/u/${PET}/${slot}.png`,
    version,
    generatedAt: '2026-12-01T00:00:00.000Z',
  };
}

export function video(slot: string, version = 1): GenerationState['generatedVideos'][number] {
  return {
    id: uuid(),
    petId: PET,
    slot,
    resultUrl: `https://media.test/${slot}.mp4`,
    storagePath: `pets/u/${PET}/${slot}.mp4`,
    startPoseNumber: 0,
    endPoseNumber: 0,
    version,
    generatedAt: '2026-12-01T00:00:00.000Z',
  };
}

export interface ReceivedRequest {
  stage: 'poses' | 'videos';
  petId: string;
  body: GenerationRequestBody;
}

export interface FakeGenerationBackEnd {
  api: GenerationApi;
  state: GenerationState;
  requests: ReceivedRequest[];
  reads: number[];
  waits: { petId: string; intervalMs: number }[];
  // Answers the next reads with these failures, in order.
  failReads: unknown[];
  // What each request answers; by default one queued job per slot.
  answer: (request: ReceivedRequest) => Job[];
  notice(petId: string): void;
}

export function fakeGenerationBackEnd(initial: Partial<GenerationState> = {}): FakeGenerationBackEnd {
  const revisions = new Map<string, number>();
  const wakers = new Set<() => void>();
  const backEnd: FakeGenerationBackEnd = {
    state: { jobs: [], generatedPoses: [], generatedVideos: [], generatedHomeImages: [], ...initial },
    requests: [],
    reads: [],
    waits: [],
    failReads: [],
    answer: ({ stage, body }) =>
      (body.slots ?? []).map((slot) => job(stage === 'poses' ? 'pose_image' : 'transition_video', slot, 'queued')),
    notice(petId) {
      revisions.set(petId, (revisions.get(petId) ?? 0) + 1);
      for (const wake of [...wakers]) {
        wake();
      }
    },
    api: {
      enqueuePoses: async (petId, body) => {
        const request = { stage: 'poses' as const, petId, body };
        backEnd.requests.push(request);
        return backEnd.answer(request);
      },
      enqueueVideos: async (petId, body) => {
        const request = { stage: 'videos' as const, petId, body };
        backEnd.requests.push(request);
        return backEnd.answer(request);
      },
      listPetGenerations: async () => {
        backEnd.reads.push(Date.now());
        const failure = backEnd.failReads.shift();
        if (failure !== undefined) {
          throw failure;
        }
        return structuredClone(backEnd.state);
      },
      revision: (petId) => revisions.get(petId) ?? 0,
      wait: (petId, revision, intervalMs, signal) => {
        backEnd.waits.push({ petId, intervalMs });
        if ((revisions.get(petId) ?? 0) !== revision) {
          return Promise.resolve();
        }
        return new Promise<void>((resolve, reject) => {
          const done = () => {
            wakers.delete(done);
            clearTimeout(timer);
            resolve();
          };
          const timer = setTimeout(done, intervalMs);
          wakers.add(done);
          signal?.addEventListener('abort', () => {
            wakers.delete(done);
            clearTimeout(timer);
            reject(new Error('aborted'));
          });
        });
      },
    },
  };
  return backEnd;
}
