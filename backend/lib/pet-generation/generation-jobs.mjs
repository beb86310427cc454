import { randomUUID } from 'node:crypto';
import { generatedResult, resultExtension } from './generated-results.mjs';

/** How long a job takes unless a test sets another time. */
export const DEFAULT_COMPLETION_DELAY_MS = 2000;

/**
 * @typedef {'pose_image' | 'transition_video'} JobKind
 * @typedef {'queued' | 'running' | 'succeeded' | 'failed' | 'cancelled'} JobStatus
 * @typedef {{resourceConfigHash?: string, resourceConfigExperience?: string, desiredVideoSlots?: string[]}} RequestConfig
 * @typedef {object} Job
 * @property {string} id
 * @property {string} petId
 * @property {JobKind} kind
 * @property {string} slot
 * @property {JobStatus} status
 * @property {number} attempts
 * @property {string} [resultPoseId]
 * @property {string} [resultVideoId]
 * @property {string} [errorMessage]
 * @property {Record<string, unknown>} providerConfig
 * @property {string} createdAt
 * @property {string} updatedAt
 * @typedef {{job: Job, createdMs: number, delayMs: number, fails: boolean}} Entry
 * @typedef {{uid: string, petId: string, origin: string}} Owner
 */

/**
 * Generation jobs per account and pet, in memory. There is no generator here: a job finishes,
 * after the completion delay in force when it was asked for, with our own pre-made media (the
 * pose picture or the green-screen clip that the media routes serve). Jobs move on when they
 * are looked at, so no timer outlives a request.
 */
export class GenerationJobs {
  /** @type {Map<string, {entries: Entry[], poses: Map<string, Record<string, unknown>>, videos: Map<string, Record<string, unknown>>, referencesValidated: boolean}>} */
  #pets = new Map();
  #delayMs = DEFAULT_COMPLETION_DELAY_MS;
  /** @type {Set<string>} */
  #failSlots = new Set();
  #now;

  /** @param {() => number} now */
  constructor(now) {
    this.#now = now;
  }

  /** @param {{completionDelayMs?: number, failSlots?: string[]}} settings */
  configure({ completionDelayMs, failSlots }) {
    if (completionDelayMs !== undefined) this.#delayMs = completionDelayMs;
    if (failSlots !== undefined) this.#failSlots = new Set(failSlots);
  }

  reset() {
    this.#pets.clear();
    this.#delayMs = DEFAULT_COMPLETION_DELAY_MS;
    this.#failSlots.clear();
  }

  /** @param {Owner} owner */
  #petOf({ uid, petId }) {
    const key = JSON.stringify([uid, petId]);
    let pet = this.#pets.get(key);
    if (pet === undefined) {
      pet = { entries: [], poses: new Map(), videos: new Map(), referencesValidated: false };
      this.#pets.set(key, pet);
    }
    return pet;
  }

  /**
   * Asks for one job per slot. A slot with a job under way gets that job back; without `force`
   * a slot already generated gets its finished job back, and one whose last job failed or was
   * cancelled gets that job back unless `retryFailed` is set.
   * @param {Owner} owner @param {JobKind} kind @param {string[]} slots
   * @param {{force?: boolean, retryFailed?: boolean, config: RequestConfig}} options
   */
  enqueue(owner, kind, slots, { force = false, retryFailed = false, config }) {
    this.#settle(owner);
    const pet = this.#petOf(owner);
    return slots.map((slot) => {
      const last = pet.entries.findLast((entry) => entry.job.kind === kind && entry.job.slot === slot);
      const status = last?.job.status;
      const reuse = last !== undefined && (
        status === 'queued' || status === 'running' ||
        (!force && status === 'succeeded') ||
        (!force && !retryFailed && (status === 'failed' || status === 'cancelled')));
      if (reuse) return structuredClone(last.job);
      const nowMs = this.#now();
      const stamp = new Date(nowMs).toISOString();
      /** @type {Job} */
      const job = {
        id: randomUUID(),
        petId: owner.petId,
        kind,
        slot,
        status: 'queued',
        attempts: 0,
        providerConfig: { provider: 'pre-made-media', ...config },
        createdAt: stamp,
        updatedAt: stamp,
      };
      pet.entries.push({ job, createdMs: nowMs, delayMs: this.#delayMs, fails: this.#failSlots.has(slot) });
      if (this.#delayMs === 0) this.#settle(owner);
      return structuredClone(job);
    });
  }

  /** The pet's jobs and results, jobs that are due moved on first. @param {Owner} owner */
  listing(owner) {
    this.#settle(owner);
    const pet = this.#petOf(owner);
    return {
      jobs: pet.entries.map((entry) => structuredClone(entry.job)),
      generatedPoses: [...pet.poses.values()].map((pose) => structuredClone(pose)),
      generatedVideos: [...pet.videos.values()].map((video) => structuredClone(video)),
      generatedHomeImages: [],
    };
  }

  /** @param {Owner} owner */
  markReferencesValidated(owner) {
    this.#petOf(owner).referencesValidated = true;
  }

  /** @param {Owner} owner */
  referencesValidated(owner) {
    return this.#petOf(owner).referencesValidated;
  }

  /** @param {Owner} owner */
  #settle(owner) {
    const pet = this.#petOf(owner);
    const nowMs = this.#now();
    for (const entry of pet.entries) {
      const { job } = entry;
      if (job.status !== 'queued' && job.status !== 'running') continue;
      const elapsed = nowMs - entry.createdMs;
      if (elapsed >= entry.delayMs) {
        this.#finish(owner, pet, entry, nowMs);
      } else if (elapsed * 2 >= entry.delayMs && job.status === 'queued') {
        job.status = 'running';
        job.attempts = 1;
        job.updatedAt = new Date(nowMs).toISOString();
      }
    }
  }

  /**
   * @param {Owner} owner @param {{poses: Map<string, Record<string, unknown>>, videos: Map<string, Record<string, unknown>>}} pet
   * @param {Entry} entry @param {number} nowMs
   */
  #finish({ uid, petId, origin }, pet, entry, nowMs) {
    const { job } = entry;
    const stamp = new Date(nowMs).toISOString();
    job.attempts = 1;
    job.updatedAt = stamp;
    if (entry.fails) {
      job.status = 'failed';
      job.errorMessage = `The pet could not be drawn in ${job.slot}`;
      return;
    }
    job.status = 'succeeded';
    const pose = job.kind === 'pose_image';
    const results = pose ? pet.poses : pet.videos;
    const version = Number(results.get(job.slot)?.version ?? 0) + 1;
    const extension = resultExtension(job.kind);
    const id = randomUUID();
    results.set(job.slot, generatedResult(job.kind, {
      id,
      petId,
      slot: job.slot,
      resultUrl: `${origin}/media/pets/${petId}/${job.slot}.${extension}`,
      storagePath: `pets/${uid}/${petId}/generated/${job.slot}-v${version}.${extension}`,
      version,
      generatedAt: stamp,
    }));
    if (pose) {
      job.resultPoseId = id;
    } else {
      job.resultVideoId = id;
    }
  }
}
