import { createHash } from 'node:crypto';
import { sendError } from '../errors.mjs';
import { resourceConfig } from '../pet-media/documents.mjs';
import { isStoragePath, MAX_PHOTO_BYTES, PHOTO_TYPES } from '../pet-generation/photo-storage.mjs';
import { adoptedCompanionOf, companionGenerations, companionJobs } from '../pet-generation/companion-generations.mjs';
import { originOf } from '../request-origin.mjs';

const HASH_PATTERN = '^[0-9a-f]{64}$';
const MAX_DESIRED_VIDEO_SLOTS = 256;
const MAX_REFERENCE_PHOTOS = 8;
const PHOTO_FILE = /^[A-Za-z0-9_-]{1,160}\.(jpg|png|webp|heic|heif)$/;

const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });

const generationRequest = closed({
  slots: { type: 'array', items: { type: 'string', minLength: 1 } },
  force: { type: 'boolean' },
  retryFailed: { type: 'boolean' },
  experience: { enum: ['daily', 'wellness'] },
  resourceConfigHash: { type: 'string', pattern: HASH_PATTERN },
  desiredVideoSlots: {
    type: 'array', maxItems: MAX_DESIRED_VIDEO_SLOTS, items: { type: 'string', minLength: 1, maxLength: 160 },
  },
});

const referenceRequest = closed({
  photos: {
    type: 'array', minItems: 1, maxItems: MAX_REFERENCE_PHOTOS,
    items: closed({ storagePath: { type: 'string', minLength: 1 }, downloadUrl: { type: 'string', minLength: 1 } }, ['storagePath', 'downloadUrl']),
  },
}, ['photos']);

/**
 * @typedef {{slots?: string[], force?: boolean, retryFailed?: boolean, experience?: 'daily' | 'wellness',
 *   resourceConfigHash?: string, desiredVideoSlots?: string[]}} GenerationRequest
 */

/** Whether the latest job of every kind and slot succeeded (and there is one). @param {{kind: string, slot: string, status: string}[]} jobs */
function allSucceeded(jobs) {
  const latest = new Map(jobs.map((job) => [`${job.kind}:${job.slot}`, job.status]));
  return latest.size > 0 && [...latest.values()].every((status) => status === 'succeeded');
}

/** The species the pet's media are drawn for: its own, or "cat" when it has none yet. @param {Record<string, unknown>} pet */
function speciesOf(pet) {
  return pet.species === 'dog' ? 'dog' : 'cat';
}

/**
 * The reference photos of pets, their validation, and the generation jobs that draw a pet's
 * poses and videos from them; an adopted companion lists its own media instead.
 * @param {import('fastify').FastifyInstance} app
 * @param {object} deps
 * @param {import('../store.mjs').Store} deps.store
 * @param {import('fastify').preHandlerAsyncHookHandler} deps.requireAccount
 * @param {import('../pet-generation/generation-jobs.mjs').GenerationJobs} deps.jobs
 * @param {import('../pet-generation/photo-storage.mjs').PhotoStorage} deps.photos
 */
export function petGenerationRoutes(app, { store, requireAccount, jobs, photos }) {
  /** @param {import('fastify').FastifyRequest} request */
  function ownedPet(request) {
    const uid = /** @type {string} */ (request.accountUid);
    const { id } = /** @type {{id: string}} */ (request.params);
    const pet = store.petsOf(uid).find((candidate) => candidate.serverId === id);
    return pet === undefined ? undefined : { uid, pet, owner: { uid, petId: id, origin: originOf(request) } };
  }

  /** @param {string} uid @param {string} petId @param {Record<string, unknown>} fields */
  async function updatePet(uid, petId, fields) {
    const pets = store.petsOf(uid).map((pet) => (pet.serverId === petId ? { ...pet, ...fields } : pet));
    await store.setPets(uid, pets);
  }

  // Uploads of source photos, standing in for the identity provider's file storage during
  // development and tests: one object per path under the account's own folder.
  app.register(async (scope) => {
    scope.addContentTypeParser(PHOTO_TYPES, { parseAs: 'buffer', bodyLimit: MAX_PHOTO_BYTES }, (request, body, done) => done(null, body));
    scope.put('/storage/pets/:uid/:petId/:file', { preHandler: requireAccount }, async (request, reply) => {
      const { uid, petId, file } = /** @type {{uid: string, petId: string, file: string}} */ (request.params);
      if (uid !== request.accountUid) return sendError(reply, 403, 'Not your folder', { code: 'forbidden' });
      if (!store.petsOf(uid).some((pet) => pet.serverId === petId)) return sendError(reply, 404, 'Pet not found', { code: 'not_found' });
      const body = request.body;
      if (!PHOTO_FILE.test(file) || !Buffer.isBuffer(body) || body.length === 0) {
        return sendError(reply, 400, 'Invalid photo upload', { code: 'invalid_request' });
      }
      const storagePath = `pets/${uid}/${petId}/${file}`;
      const token = photos.put(storagePath, body, /** @type {string} */ (request.headers['content-type']));
      return { storagePath, downloadUrl: `${originOf(request)}/storage/${storagePath}?token=${token}` };
    });
  });

  app.get('/storage/*', async (request, reply) => {
    const path = /** @type {{'*': string}} */ (request.params)['*'];
    const stored = isStoragePath(path) ? photos.get(path) : undefined;
    if (stored === undefined) return sendError(reply, 404, 'Not found', { code: 'not_found' });
    if (/** @type {{token?: string}} */ (request.query).token !== stored.token) {
      return sendError(reply, 403, 'Download token required', { code: 'forbidden' });
    }
    return reply.type(stored.contentType).header('Cache-Control', 'private, max-age=3600').send(stored.bytes);
  });

  app.post('/api/pets/:id/validate-references', {
    preHandler: requireAccount, schema: { body: referenceRequest },
  }, async (request, reply) => {
    const found = ownedPet(request);
    if (found === undefined) return sendError(reply, 404, 'Pet not found', { code: 'not_found' });
    const { photos: sent } = /** @type {{photos: {storagePath: string, downloadUrl: string}[]}} */ (request.body);
    const origin = originOf(request);
    const seen = new Set();
    const referenceImages = [];
    for (const [index, photo] of sent.entries()) {
      if (photo.storagePath.split('/').includes('..')) {
        return sendError(reply, 400, 'storage path must not contain parent traversal', { code: 'invalid_request' });
      }
      if (!photo.downloadUrl.startsWith('https://') && !photo.downloadUrl.startsWith(`${origin}/storage/`)) {
        return sendError(reply, 400, 'downloadUrl must be https', { code: 'invalid_request' });
      }
      if (!photo.storagePath.startsWith(`pets/${found.uid}/${found.owner.petId}/`)) {
        return sendError(reply, 403, `Photo ${index + 1} belongs to another pet`, { code: 'forbidden' });
      }
      const stored = photos.get(photo.storagePath);
      if (stored === undefined) {
        return sendError(reply, 422, `Photo ${index + 1} could not be read`, { code: 'photo_rejected' });
      }
      // This service does not look at the pictures; a photo that repeats an earlier one adds
      // nothing and is skipped, as an analysis would skip it.
      const digest = createHash('sha256').update(stored.bytes).digest('hex');
      const skipped = seen.has(digest);
      seen.add(digest);
      referenceImages.push({
        storagePath: photo.storagePath,
        downloadUrl: photo.downloadUrl,
        status: skipped ? 'skipped' : 'accepted',
        isIdentityAnchor: index === 0,
        orderIndex: index,
      });
    }
    const species = speciesOf(found.pet);
    await updatePet(found.uid, found.owner.petId, { species });
    jobs.markReferencesValidated(found.owner);
    const accepted = referenceImages.filter((image) => image.status === 'accepted').length;
    return {
      pet: {
        ...found.pet,
        species,
        referenceImages,
        referenceSummary: `${accepted} of ${referenceImages.length} photos show the pet clearly.`,
        identityFeatures: `A ${species} drawn from ${accepted} reference photos.`,
      },
    };
  });

  /** @param {'pose_image' | 'transition_video'} kind */
  function enqueueRoute(kind) {
    return async (/** @type {import('fastify').FastifyRequest} */ request, /** @type {import('fastify').FastifyReply} */ reply) => {
      const body = /** @type {GenerationRequest} */ (request.body);
      const hashGiven = body.resourceConfigHash !== undefined;
      if (hashGiven !== (body.desiredVideoSlots !== undefined) || (body.experience !== undefined && !hashGiven)) {
        return sendError(reply, 400, 'resourceConfigHash and desiredVideoSlots must be supplied together; experience requires both', { code: 'invalid_request' });
      }
      if (body.desiredVideoSlots !== undefined && new Set(body.desiredVideoSlots).size !== body.desiredVideoSlots.length) {
        return sendError(reply, 400, 'desiredVideoSlots must not contain duplicates', { code: 'invalid_request' });
      }
      const found = ownedPet(request);
      if (found === undefined) return sendError(reply, 404, 'Pet not found', { code: 'not_found' });
      if (found.pet.source !== 'adopted' && !jobs.referencesValidated(found.owner)) {
        return sendError(reply, 400, 'Validate the pet reference photos before generating', { code: 'invalid_request' });
      }
      const experience = body.experience ?? 'daily';
      const config = resourceConfig(speciesOf(found.pet));
      if (hashGiven && body.resourceConfigHash !== config.configHash) {
        return sendError(reply, 409, 'The pet resource configuration has changed', { code: 'resource_config_stale' });
      }
      const slots = body.slots ?? config.resources[experience].assets
        .filter((/** @type {{kind: string}} */ asset) => asset.kind === kind)
        .map((/** @type {{slot: string}} */ asset) => asset.slot);
      const companion = adoptedCompanionOf(found.pet);
      // An adopted companion's media exist already: nothing is drawn or queued for it.
      if (companion !== undefined) {
        return { jobs: companionJobs(found.pet, companion, config.resources.daily.assets, found.owner.origin, kind, slots) };
      }
      const answered = jobs.enqueue(found.owner, kind, slots, {
        force: body.force,
        retryFailed: body.retryFailed,
        config: hashGiven
          ? { resourceConfigHash: body.resourceConfigHash, resourceConfigExperience: experience, desiredVideoSlots: body.desiredVideoSlots }
          : {},
      });
      if (found.pet.generationStatus !== 'generating' && answered.length > 0) {
        await updatePet(found.uid, found.owner.petId, { generationStatus: 'generating' });
      }
      return { jobs: answered };
    };
  }

  const enqueueOptions = { preHandler: requireAccount, schema: { body: generationRequest } };
  app.post('/api/pets/:id/generations/poses', enqueueOptions, enqueueRoute('pose_image'));
  app.post('/api/pets/:id/generations/videos', enqueueOptions, enqueueRoute('transition_video'));

  app.get('/api/pets/:id/generations', {
    preHandler: requireAccount,
    schema: { querystring: closed({ includeSupplemental: { enum: ['0', '1'] } }) },
  }, async (request, reply) => {
    const found = ownedPet(request);
    if (found === undefined) return sendError(reply, 404, 'Pet not found', { code: 'not_found' });
    reply.header('Cache-Control', 'no-store');
    const companion = adoptedCompanionOf(found.pet);
    if (companion === undefined) {
      const listed = jobs.listing(found.owner);
      // Drawn once every slot's latest job succeeded: the pet list then says so.
      if (found.pet.generationStatus === 'generating' && allSucceeded(listed.jobs)) {
        await updatePet(found.uid, found.owner.petId, { generationStatus: 'ready' });
      }
      return listed;
    }
    const { assets } = resourceConfig(speciesOf(found.pet)).resources.daily;
    return companionGenerations(found.pet, companion, assets, found.owner.origin);
  });
}
