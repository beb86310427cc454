import { createHash } from 'node:crypto';

/**
 * Sends a JSON document with a strong entity tag, or 304 without a body when
 * the request's "If-None-Match" already names that tag.
 * @param {import('fastify').FastifyRequest} request
 * @param {import('fastify').FastifyReply} reply
 * @param {unknown} document
 */
export function sendDocument(request, reply, document) {
  const text = JSON.stringify(document);
  const tag = `"${createHash('sha256').update(text).digest('base64url')}"`;
  reply.header('ETag', tag);
  if (matchesTag(request.headers['if-none-match'], tag)) return reply.code(304).send();
  return reply.type('application/json; charset=utf-8').send(text);
}

/**
 * "If-None-Match" holds "*" or a comma-separated list of tags, compared weakly
 * (a W/ prefix is ignored).
 * @param {string | undefined} header
 * @param {string} tag
 */
function matchesTag(header, tag) {
  if (header === undefined) return false;
  return header
    .split(',')
    .map((entry) => entry.trim().replace(/^W\//, ''))
    .some((entry) => entry === '*' || entry === tag);
}
