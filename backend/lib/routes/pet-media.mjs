import { sendDocument } from '../conditional.mjs';
import { sendError } from '../errors.mjs';
import { playbackManifest, resourceConfig, SPECIES } from '../pet-media/documents.mjs';
import { orchestration, orchestrationRelease } from '../pet-media/orchestration.mjs';

/** Capabilities under which the playback manifest is served. */
const MANIFEST_CAPABILITIES = ['playback-manifest-v1', 'playback-manifest-v2'];
/** The capability under which orchestration releases are served. */
const RELEASE_CAPABILITY = 'orchestration-release-v2';

/** @param {string | string[] | undefined} header */
function capabilitiesOf(header) {
  const text = Array.isArray(header) ? header.join(',') : header ?? '';
  return text.split(',').map((token) => token.trim()).filter((token) => token !== '');
}

/** @param {string} species @returns {species is 'cat' | 'dog'} */
function isServedSpecies(species) {
  return SPECIES.includes(species);
}

/**
 * GET /api/resource-config/{species} and GET /api/playback-manifest/{species}
 * for the species of our companions: the same documents for every client, with
 * an entity tag and 304 for a matching "If-None-Match". A client that names
 * none of the manifest capabilities is answered 406. GET /api/v2/orchestration/{species}
 * answers the species' orchestration release to clients naming its capability
 * (406 otherwise); GET /api/orchestration/{species} the bare orchestration.
 * @param {import('fastify').FastifyInstance} app
 */
export function petMediaRoutes(app) {
  app.get('/api/resource-config/:species', (request, reply) => {
    const { species } = /** @type {{species: string}} */ (request.params);
    if (!isServedSpecies(species)) return sendError(reply, 404, 'Unknown species', { code: 'unknown_species' });
    return sendDocument(request, reply, resourceConfig(species));
  });

  app.get('/api/playback-manifest/:species', (request, reply) => {
    const { species } = /** @type {{species: string}} */ (request.params);
    if (!isServedSpecies(species)) return sendError(reply, 404, 'Unknown species', { code: 'unknown_species' });
    const capabilities = capabilitiesOf(request.headers['x-client-capabilities']);
    if (!MANIFEST_CAPABILITIES.some((name) => capabilities.includes(name))) {
      return sendError(reply, 406, 'Playback manifest capability required', { code: 'capability_required' });
    }
    return sendDocument(request, reply, playbackManifest(species));
  });

  app.get('/api/v2/orchestration/:species', (request, reply) => {
    const { species } = /** @type {{species: string}} */ (request.params);
    if (!isServedSpecies(species)) return sendError(reply, 404, 'Unknown species', { code: 'unknown_species' });
    if (!capabilitiesOf(request.headers['x-client-capabilities']).includes(RELEASE_CAPABILITY)) {
      return sendError(reply, 406, 'Orchestration release capability required', { code: 'capability_required' });
    }
    return sendDocument(request, reply, orchestrationRelease(species));
  });

  app.get('/api/orchestration/:species', (request, reply) => {
    const { species } = /** @type {{species: string}} */ (request.params);
    if (!isServedSpecies(species)) return sendError(reply, 404, 'Unknown species', { code: 'unknown_species' });
    return sendDocument(request, reply, orchestration(species));
  });
}
