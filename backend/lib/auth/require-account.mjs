import { verifyToken } from './verify-token.mjs';
import { sendError } from '../errors.mjs';

/**
 * A pre-handler that lets a request through only with a valid bearer token and
 * puts the account's uid on `request.accountUid`; refusals are 401 answers whose
 * `error.message` is the refusal word the client acts on.
 * @param {object} deps
 * @param {string} [deps.secret] signing secret of the test tokens, when they are accepted
 * @param {string} [deps.emulatorProject] project of the Auth emulator whose tokens are accepted
 * @param {import('../store.mjs').Store} deps.store
 * @param {() => number} deps.now
 */
export function requireAccount({ secret, emulatorProject, store, now }) {
  /** @param {import('fastify').FastifyRequest} request @param {import('fastify').FastifyReply} reply */
  return async function checkToken(request, reply) {
    const token = bearerToken(request.headers.authorization);
    if (token === undefined) return sendError(reply, 401, 'missing-token');
    const verdict = verifyToken(token, {
      secret,
      emulatorProject,
      revokedAt: (uid) => store.revokedAt(uid),
      now: now(),
    });
    if (!verdict.ok) return sendError(reply, 401, verdict.refusal);
    request.accountUid = verdict.uid;
  };
}

/**
 * The token of an "Authorization: Bearer <token>" header; undefined when no
 * token was sent at all, '' for another scheme (which then fails verification).
 * @param {string | undefined} header
 */
function bearerToken(header) {
  if (header === undefined || header.trim() === '') return undefined;
  const match = /^Bearer(?:\s+(.*))?$/i.exec(header.trim());
  if (!match) return '';
  const token = (match[1] ?? '').trim();
  return token === '' ? undefined : token;
}
