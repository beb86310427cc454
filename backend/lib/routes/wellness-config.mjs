const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });

/**
 * GET /api/wellness-config: the wellness configuration with a strong ETag; a matching
 * If-None-Match answers 304 without a body.
 * @param {import('fastify').FastifyInstance} app
 * @param {{source: import('../wellness/config-source.mjs').WellnessConfigSource}} deps
 */
export function wellnessConfigRoutes(app, { source }) {
  app.get('/api/wellness-config', async (request, reply) => {
    reply.header('Cache-Control', 'no-cache');
    reply.header('ETag', source.etag);
    if (source.matches(request.headers['if-none-match'])) return reply.code(304).send();
    return reply.type('application/json; charset=utf-8').send(source.body);
  });
}

/**
 * Test controls: publish a configuration (any JSON object, so invalid ones can be served)
 * with an optional version, and read what is published. Failures and delays come from the
 * general overrides.
 * @param {import('fastify').FastifyInstance} app
 * @param {{source: import('../wellness/config-source.mjs').WellnessConfigSource, prefix: string}} deps
 */
export function wellnessConfigControlRoutes(app, { source, prefix }) {
  app.put(`${prefix}/wellness-config`, {
    schema: { body: closed({ config: { type: 'object' }, version: { type: 'integer', minimum: 1 } }, ['config']) },
  }, async (request) => {
    const { config, version } = /** @type {{config: unknown, version?: number}} */ (request.body);
    return source.publish(config, version);
  });

  app.get(`${prefix}/wellness-config`, async () => ({ version: source.version, etag: source.etag, ...JSON.parse(source.body) }));
}
