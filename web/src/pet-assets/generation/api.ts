// The back-end calls of generation: requests for jobs, and the pet's generation state read
// through the page's resource hub so that concurrent readers share one request.
import { type ResourceHub, resourceHub, resourceKey } from '../../frame/resources';
import { type PetRequestSender, sendPetRequest } from '../reference/petRequest';
import {
  type GenerationRequestBody,
  generationAnswer,
  generationRequestBody,
  type GenerationState,
  generationState,
  type Job,
} from './schemas';

export const GENERATION_TIMEOUT_MS = 15_000;
export const GENERATION_TIMED_OUT = 'The generation request timed out.';
export const GENERATION_ABORTED = 'The generation request was aborted.';
export const ACCOUNT_REQUIRED = 'An account is required to read pet resources';

// A caller that aborted without a reason of its own gets the generation's own text.
function callerReason(signal: AbortSignal): unknown {
  const reason: unknown = signal.reason;
  // The default reason is an "AbortError" (its class differs between engines and test worlds).
  const unnamed = reason === undefined || (reason as { name?: unknown } | null)?.name === 'AbortError';
  return unnamed ? new Error(GENERATION_ABORTED) : reason;
}

// Runs a request under the 15-second limit and the caller's signal, whichever ends it first.
export function withGenerationTimeout<T>(
  run: (signal: AbortSignal) => Promise<T>,
  signal?: AbortSignal,
  timeoutMs: number = GENERATION_TIMEOUT_MS,
): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const stop = (reason: unknown) => {
      if (!controller.signal.aborted) {
        controller.abort(reason);
        reject(reason);
      }
    };
    const onCallerAbort = () => stop(callerReason(signal as AbortSignal));
    const timer = setTimeout(() => stop(new Error(GENERATION_TIMED_OUT)), timeoutMs);
    const settle = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onCallerAbort);
    };
    if (signal?.aborted) {
      settle();
      reject(callerReason(signal));
      return;
    }
    signal?.addEventListener('abort', onCallerAbort, { once: true });
    run(controller.signal).then(
      (value) => {
        settle();
        resolve(value);
      },
      (error: unknown) => {
        settle();
        reject(controller.signal.aborted ? controller.signal.reason : error);
      },
    );
  });
}

export interface GenerationApi {
  enqueuePoses(petId: string, body: GenerationRequestBody, signal?: AbortSignal): Promise<Job[]>;
  enqueueVideos(petId: string, body: GenerationRequestBody, signal?: AbortSignal): Promise<Job[]>;
  listPetGenerations(petId: string, signal?: AbortSignal): Promise<GenerationState>;
  // The revision of the pet's generations key, and the wait for it to move on.
  revision(petId: string): number;
  wait(petId: string, revision: number, intervalMs: number, signal?: AbortSignal): Promise<void>;
}

export interface GenerationApiOptions {
  currentUid: () => string | null;
  hub?: ResourceHub;
  send?: PetRequestSender;
}

export function createGenerationApi({ currentUid, hub = resourceHub, send = sendPetRequest }: GenerationApiOptions): GenerationApi {
  const requireUid = (): string => {
    const uid = currentUid();
    if (uid === null) {
      throw new Error(ACCOUNT_REQUIRED);
    }
    return uid;
  };
  const keyOf = (petId: string) => resourceKey(currentUid() ?? '', 'generations', petId);
  const enqueue = (stage: 'poses' | 'videos') => async (petId: string, body: GenerationRequestBody, signal?: AbortSignal) => {
    const uid = requireUid();
    const checked = generationRequestBody.parse(body);
    const answer = await withGenerationTimeout(
      (limited) =>
        send({
          method: 'POST',
          path: `/api/pets/${encodeURIComponent(petId)}/generations/${stage}`,
          uid,
          body: checked,
          signal: limited,
          answer: generationAnswer,
        }),
      signal,
    );
    return answer.jobs;
  };
  return {
    enqueuePoses: enqueue('poses'),
    enqueueVideos: enqueue('videos'),
    async listPetGenerations(petId, signal) {
      const uid = requireUid();
      return hub.read(
        resourceKey(uid, 'generations', petId),
        (shared) =>
          withGenerationTimeout(
            (limited) =>
              send({
                method: 'GET',
                path: `/api/pets/${encodeURIComponent(petId)}/generations?includeSupplemental=1`,
                uid,
                signal: limited,
                answer: generationState,
              }),
            shared,
          ),
        signal,
      );
    },
    revision: (petId) => hub.revision(keyOf(petId)),
    wait: (petId, revision, intervalMs, signal) => hub.wait(keyOf(petId), revision, intervalMs, signal),
  };
}
