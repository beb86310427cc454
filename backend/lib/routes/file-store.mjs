import { createHash, randomUUID } from 'node:crypto';
import { verifyToken } from '../auth/verify-token.mjs';
import { sendError } from '../errors.mjs';

/** The largest upload the device socket passes on (200 MiB), with room for the request. */
const MAX_UPLOAD_BYTES = 210 * 1024 * 1024;
const BUCKET = /^[a-z0-9][a-z0-9._-]*$/;

/** The refusals a test can set, each answered the way the real store answers it. */
const REFUSALS = Object.freeze({
  401: (reply) => reply.code(401).send({ error: { code: 401, message: 'Invalid Firebase token' } }),
  403: (reply) => reply.code(403).send({ error: { code: 403, message: 'Permission denied.' } }),
  413: (reply) => reply.code(413).type('text/plain').send('Request Entity Too Large'),
  502: (reply) => reply.code(502).type('text/html').send('<html><body><h1>502 Bad Gateway</h1></body></html>'),
});

/**
 * The assistant's uploads, as the cloud file store's REST interface takes them: objects by
 * bucket and name, in memory, each readable with the download token its upload handed out.
 */
export class FileStore {
  /** @type {Map<string, {bytes: Buffer, contentType: string, token: string}>} */
  #objects = new Map();
  /** @type {number | null} */
  refusal = null;
  /** @type {{bucket: string, name: string, contentType: string, size: number, sha256: string, scheme: string}[]} */
  received = [];

  /** @param {string} bucket @param {string} name @param {Buffer} bytes @param {string} contentType */
  put(bucket, name, bytes, contentType) {
    const token = randomUUID();
    this.#objects.set(`${bucket}/${name}`, { bytes, contentType, token });
    return token;
  }

  /** @param {string} bucket @param {string} name */
  get(bucket, name) {
    return this.#objects.get(`${bucket}/${name}`);
  }

  reset() {
    this.#objects.clear();
    this.refusal = null;
    this.received = [];
  }
}

/**
 * "/v0/b/{bucket}/o?uploadType=media&name=…" and "/v0/b/{bucket}/o/{name}?alt=media&token=…".
 * An upload needs "Authorization: Firebase <ID token>" of the account whose "users/{uid}/"
 * folder it writes into.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: FileStore, tokens: {secret?: string, emulatorProject?: string}, accounts: import('../store.mjs').Store, now: () => number}} deps
 */
export function fileStoreRoutes(app, { store, tokens, accounts, now }) {
  app.register(async (scope) => {
    scope.addContentTypeParser('*', { parseAs: 'buffer', bodyLimit: MAX_UPLOAD_BYTES }, (request, body, done) => done(null, body));
    scope.post('/v0/b/:bucket/o', async (request, reply) => {
      const { bucket } = /** @type {{bucket: string}} */ (request.params);
      const { uploadType, name } = /** @type {{uploadType?: string, name?: string}} */ (request.query);
      const body = Buffer.isBuffer(request.body) ? request.body : Buffer.alloc(0);
      const header = request.headers.authorization ?? '';
      store.received.push({
        bucket,
        name: name ?? '',
        contentType: request.headers['content-type'] ?? '',
        size: body.length,
        sha256: createHash('sha256').update(body).digest('hex'),
        scheme: header.split(' ')[0] ?? '',
      });
      if (store.refusal !== null) return REFUSALS[store.refusal](reply);
      if (!BUCKET.test(bucket) || uploadType !== 'media' || typeof name !== 'string' || name === '') {
        return sendError(reply, 400, 'Invalid upload request', { code: 400 });
      }
      const match = /^Firebase (.+)$/.exec(header);
      const verdict = match === null ? { ok: false } : verifyToken(match[1], { ...tokens, revokedAt: (uid) => accounts.revokedAt(uid), now: now() });
      if (!verdict.ok) return reply.code(401).send({ error: { code: 401, message: 'Invalid Firebase token' } });
      if (!name.startsWith(`users/${verdict.uid}/`) || name.split('/').includes('..')) {
        return reply.code(403).send({ error: { code: 403, message: 'Permission denied.' } });
      }
      const contentType = request.headers['content-type'] ?? 'application/octet-stream';
      const token = store.put(bucket, name, body, contentType);
      return { name, bucket, size: String(body.length), contentType, downloadTokens: token };
    });
  });

  app.get('/v0/b/:bucket/o/:name', async (request, reply) => {
    const { bucket, name } = /** @type {{bucket: string, name: string}} */ (request.params);
    const { alt, token } = /** @type {{alt?: string, token?: string}} */ (request.query);
    const stored = store.get(bucket, name);
    if (stored === undefined || alt !== 'media') return reply.code(404).send({ error: { code: 404, message: 'Not Found.' } });
    if (token !== stored.token) return reply.code(403).send({ error: { code: 403, message: 'Permission denied.' } });
    return reply.type(stored.contentType).header('Cache-Control', 'private, max-age=0').send(stored.bytes);
  });
}

/**
 * The test control of the store: a refusal for every upload from now on (or none), and what
 * the uploads sent.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: FileStore, prefix: string}} deps
 */
export function fileStoreControlRoutes(app, { store, prefix }) {
  app.post(`${prefix}/file-store/refusal`, {
    schema: {
      body: {
        type: 'object', additionalProperties: false, required: ['status'],
        properties: { status: { anyOf: [{ type: 'null' }, { type: 'integer', enum: [401, 403, 413, 502] }] } },
      },
    },
  }, async (request) => {
    store.refusal = /** @type {{status: number | null}} */ (request.body).status;
    return { status: store.refusal };
  });
  app.get(`${prefix}/file-store/received`, async () => ({ received: store.received }));
}
