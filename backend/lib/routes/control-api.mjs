import { signToken } from '../auth/token-format.mjs';
import { sendError } from '../errors.mjs';
import { readPetList } from '../pet-record.mjs';
import { UID_PATTERN } from '../uid.mjs';
import { bannerProblem } from '../settings-extras.mjs';
import { publishRelease, resetReleases, SPECIES } from '../pet-media/documents.mjs';
import { deviceRelayControlRoutes } from './device-relay-control.mjs';
import { wellnessConfigControlRoutes } from './wellness-config.mjs';
import { publishOrchestrationRelease, resetOrchestrationReleases } from '../pet-media/orchestration.mjs';

export const CONTROL_PREFIX = '/__test';

const YEAR = 365 * 24 * 3600;

const uid = { type: 'string', pattern: UID_PATTERN };
const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });

/**
 * The test control API, present only in test mode: tokens, revocation, pets,
 * forced answers and the log of received requests.
 * @param {import('fastify').FastifyInstance} app
 * @param {object} deps
 * @param {import('../store.mjs').Store} deps.store
 * @param {import('../overrides.mjs').Overrides} deps.overrides
 * @param {import('../request-log.mjs').RequestLog} deps.requestLog
 * @param {import('../diagnostics-intake.mjs').DiagnosticsIntake} deps.intake
 * @param {import('../settings-extras.mjs').SettingsExtras} deps.extras
 * @param {{jobs: import('../pet-generation/generation-jobs.mjs').GenerationJobs, photos: import('../pet-generation/photo-storage.mjs').PhotoStorage}} deps.generation
 * @param {import('../republished-media.mjs').RepublishedMedia} deps.republished
 * @param {import('../update-releases.mjs').UpdateReleases} deps.releases
 * @param {import('../device-relay/relay.mjs').DeviceRelay} deps.relay
 * @param {{reset: () => void}} deps.assistant the stand-in assistant (routes/assistant-control.mjs)
 * @param {import('../wellness/config-source.mjs').WellnessConfigSource} deps.wellnessConfig the published wellness configuration
 * @param {{reset: () => void}} deps.reminders every account's reminders (routes/reminders.mjs)
 * @param {string} deps.secret
 * @param {() => number} deps.now
 */
export function controlApiRoutes(app, { store, overrides, requestLog, intake, extras, generation, republished, releases, relay, assistant, wellnessConfig, reminders, secret, now }) {
  deviceRelayControlRoutes(app, { relay, prefix: CONTROL_PREFIX });
  wellnessConfigControlRoutes(app, { source: wellnessConfig, prefix: CONTROL_PREFIX });

  // A pet's media file republished at the same address with new bytes (Base64).
  app.put(`${CONTROL_PREFIX}/media/pets/:id/:file`, {
    schema: {
      params: closed({ id: { type: 'string', pattern: '^[A-Za-z0-9-]{1,160}$' }, file: { type: 'string', pattern: '^[A-Za-z0-9_-]{1,80}\\.(png|mp4)$' } }, ['id', 'file']),
      body: closed({ base64: { type: 'string', minLength: 1 } }, ['base64']),
    },
  }, async (request) => {
    const { id, file } = /** @type {{id: string, file: string}} */ (request.params);
    const bytes = Buffer.from(/** @type {{base64: string}} */ (request.body).base64, 'base64');
    republished.set(id, file, bytes);
    return { bytes: bytes.length };
  });

  app.post(`${CONTROL_PREFIX}/tokens`, {
    schema: { body: closed({ uid, expiresInSeconds: { type: 'integer', minimum: -YEAR, maximum: 10 * YEAR } }, ['uid']) },
  }, async (request) => {
    const { uid: account, expiresInSeconds = 3600 } = /** @type {{uid: string, expiresInSeconds?: number}} */ (request.body);
    // A token issued in the same millisecond as a revocation must still be valid.
    const iat = Math.max(now(), (store.revokedAt(account) ?? -Infinity) + 1);
    const exp = iat + expiresInSeconds * 1000;
    return { token: signToken({ uid: account, iat, exp }, secret), uid: account, expiresAt: new Date(exp).toISOString() };
  });

  app.post(`${CONTROL_PREFIX}/revocations`, {
    schema: { body: closed({ uid }, ['uid']) },
  }, async (request) => {
    await store.revokeTokens(/** @type {{uid: string}} */ (request.body).uid, now());
    return { revoked: true };
  });

  app.put(`${CONTROL_PREFIX}/accounts/:uid/pets`, {
    schema: { params: closed({ uid }, ['uid']), body: closed({ pets: { type: 'array' } }, ['pets']) },
  }, async (request, reply) => {
    const read = readPetList(/** @type {{pets: unknown}} */ (request.body).pets, new Date(now()));
    if ('issues' in read) {
      const issues = read.issues.map((issue) => ({ ...issue, path: ['pets', ...issue.path] }));
      return sendError(reply, 400, 'Invalid pets', { code: 'invalid_request', issues });
    }
    await store.setPets(/** @type {{uid: string}} */ (request.params).uid, read.pets);
    return { pets: read.pets };
  });

  app.post(`${CONTROL_PREFIX}/overrides`, {
    schema: {
      body: {
        ...closed({
          method: { enum: ['GET', 'HEAD', 'POST', 'PUT', 'PATCH', 'DELETE'] },
          path: { type: 'string', pattern: '^/' },
          status: { type: 'integer', minimum: 200, maximum: 599 },
          body: {},
          form: { enum: ['object', 'string', 'message'] },
          message: { type: 'string' },
          code: { type: 'string' },
          issues: { type: 'array' },
          delayMs: { type: 'integer', minimum: 0, maximum: 120000 },
          trickle: { const: true },
          times: { type: 'integer', minimum: 1 },
        }, ['path']),
        anyOf: [{ required: ['status'] }, { required: ['delayMs'] }, { required: ['trickle'] }],
      },
    },
  }, async (request, reply) => {
    const override = /** @type {import('../overrides.mjs').Override} */ (request.body);
    if (override.status === undefined && (override.body !== undefined || override.form !== undefined)) {
      return sendError(reply, 400, 'An answer body or form needs a status', { code: 'invalid_request' });
    }
    return { id: overrides.add(override) };
  });

  // An override set without `times` lasts until it is removed here (or by a reset).
  app.delete(`${CONTROL_PREFIX}/overrides/:id`, {
    schema: { params: closed({ id: { type: 'string', pattern: '^[1-9][0-9]{0,15}$' } }, ['id']) },
  }, async (request, reply) => {
    if (!overrides.remove(Number(/** @type {{id: string}} */ (request.params).id))) {
      return sendError(reply, 404, 'No such override', { code: 'not_found' });
    }
    return { removed: true };
  });

  app.get(`${CONTROL_PREFIX}/requests`, {
    schema: { querystring: closed({ path: { type: 'string' } }) },
  }, async (request) => ({ requests: requestLog.list(/** @type {{path?: string}} */ (request.query).path) }));

  app.delete(`${CONTROL_PREFIX}/requests`, async () => {
    requestLog.clear();
    return { cleared: true };
  });

  // The diagnostics intake's answers: refusals (400, 413, 422), waits (401, 403, 404, 405,
  // 410, 426) and failures, in order, each for `times` batches.
  app.post(`${CONTROL_PREFIX}/diagnostics/answers`, {
    schema: {
      body: closed({
        status: { type: 'integer', minimum: 400, maximum: 599 },
        retryAfter: { type: 'string', pattern: '^[ -~]{1,64}$' },
        times: { type: 'integer', minimum: 1 },
      }, ['status']),
    },
  }, async (request) => {
    intake.force(/** @type {import('../diagnostics-intake.mjs').ForcedAnswer} */ (request.body));
    return { queued: true };
  });

  app.get(`${CONTROL_PREFIX}/diagnostics`, async () => ({ records: intake.records() }));

  app.delete(`${CONTROL_PREFIX}/diagnostics`, async () => {
    intake.clear();
    return { cleared: true };
  });

  // The settings screen's campaign banner (null for none); a banner the interface would
  // refuse (plain http, a picture name not its own) is refused here too.
  const address = { type: 'string', minLength: 1, maxLength: 2048 };
  app.post(`${CONTROL_PREFIX}/campaign-banner`, {
    schema: {
      body: closed({
        banner: { anyOf: [{ type: 'null' }, closed({ image_url: address, target_url: address }, ['image_url', 'target_url'])] },
      }, ['banner']),
    },
  }, async (request, reply) => {
    const { banner } = /** @type {{banner: import('../settings-extras.mjs').Banner | null}} */ (request.body);
    const problem = banner === null ? null : bannerProblem(banner);
    if (problem !== null) return sendError(reply, 400, problem);
    extras.banner = banner;
    return { banner };
  });

  // Whether an account's Gmail counts as connected: the user finishing the browser step.
  app.post(`${CONTROL_PREFIX}/gmail`, {
    schema: { body: closed({ uid, connected: { type: 'boolean' } }, ['uid', 'connected']) },
  }, async (request) => {
    const { uid: account, connected } = /** @type {{uid: string, connected: boolean}} */ (request.body);
    extras.gmail.set(account, connected);
    return { connected };
  });

  // A new release of a species' configuration and playback manifest, as the service publishes.
  app.post(`${CONTROL_PREFIX}/releases/:species`, {
    schema: {
      params: closed({ species: { type: 'string', enum: SPECIES } }, ['species']),
      body: closed({
        releaseId: { type: 'string', pattern: '^[0-9a-f-]{36}$' },
        versionNo: { type: 'integer', minimum: 1 },
      }, ['releaseId', 'versionNo']),
    },
  }, async (request) => {
    const { species } = /** @type {{species: 'cat' | 'dog'}} */ (request.params);
    const { releaseId, versionNo } = /** @type {{releaseId: string, versionNo: number}} */ (request.body);
    publishRelease(species, { releaseId, versionNo, publishedAt: new Date(now()).toISOString() });
    return { published: true };
  });

  // How long generation jobs take from now on, and which slots fail.
  app.post(`${CONTROL_PREFIX}/generation`, {
    schema: {
      body: closed({
        completionDelayMs: { type: 'integer', minimum: 0, maximum: 600000 },
        failSlots: { type: 'array', items: { type: 'string', minLength: 1 } },
      }),
    },
  }, async (request) => {
    generation.jobs.configure(/** @type {{completionDelayMs?: number, failSlots?: string[]}} */ (request.body));
    return { configured: true };
  });

  // A new orchestration release of a species; `orchestration`, when given, is released as is.
  app.post(`${CONTROL_PREFIX}/orchestration-releases/:species`, {
    schema: {
      params: closed({ species: { type: 'string', enum: SPECIES } }, ['species']),
      body: closed({
        id: { type: 'string', pattern: '^[0-9a-f-]{36}$' },
        versionNo: { type: 'integer', minimum: 1 },
        orchestration: {},
      }, ['id', 'versionNo']),
    },
  }, async (request) => {
    const { species } = /** @type {{species: 'cat' | 'dog'}} */ (request.params);
    const { id, versionNo, orchestration } = /** @type {{id: string, versionNo: number, orchestration?: unknown}} */ (request.body);
    publishOrchestrationRelease(species, { id, versionNo, publishedAt: new Date(now()).toISOString(), orchestration });
    return { published: true };
  });

  app.post(`${CONTROL_PREFIX}/reset`, async () => {
    resetReleases();
    releases.reset();
    resetOrchestrationReleases();
    generation.jobs.reset();
    generation.photos.clear();
    extras.reset();
    overrides.clear();
    requestLog.clear();
    intake.clear();
    relay.reset();
    assistant.reset();
    wellnessConfig.reset();
    reminders.reset();
    await store.reset();
    return { reset: true };
  });
}
