/**
 * The address this service was reached at, for links back to its own media.
 * @param {import('fastify').FastifyRequest} request
 */
export function originOf(request) {
  return `${request.protocol}://${request.headers.host}`;
}
