import cors from '@fastify/cors';

/** The interface's page; no other origin gets a CORS grant. */
export const PAGE_ORIGIN = 'zorlan://localhost';

const REQUEST_HEADERS = [
  'Authorization',
  'language',
  'Content-Type',
  'Accept',
  'If-None-Match',
  'X-Client-Capabilities',
  'X-App-Version',
  'X-Platform',
  'X-Build-Channel',
  'X-Build-Id',
];

/** @param {import('fastify').FastifyInstance} app */
export async function registerCors(app) {
  await app.register(cors, {
    origin: (origin, callback) => callback(null, origin === PAGE_ORIGIN),
    methods: ['GET', 'HEAD', 'POST', 'PUT', 'PATCH', 'DELETE'],
    allowedHeaders: REQUEST_HEADERS,
    // The conditional document fetches read the tag to send it back later; the
    // diagnostics outbox reads how long the intake asks it to wait.
    exposedHeaders: ['ETag', 'Retry-After'],
  });
}
