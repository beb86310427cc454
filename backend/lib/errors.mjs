import { STATUS_CODES } from 'node:http';

/**
 * @typedef {{path: (string | number)[], message: string}} Issue
 * @typedef {{message: string, code?: string, issues?: Issue[]}} ErrorFields
 * @typedef {'object' | 'string' | 'message'} EnvelopeForm
 */

/**
 * An error body in one of the three forms clients must read: {"error": {...}}
 * (ours), {"error": "text"} and {"message": "text"}.
 * @param {EnvelopeForm} form
 * @param {ErrorFields} fields
 */
export function errorBody(form, { message, code, issues }) {
  if (form === 'string') return { error: message };
  if (form === 'message') return { message };
  return {
    error: {
      message,
      ...(code !== undefined && { code }),
      ...(issues !== undefined && { issues }),
    },
  };
}

/**
 * @param {import('fastify').FastifyReply} reply
 * @param {number} status
 * @param {string} message
 * @param {{code?: string, issues?: Issue[]}} [extra]
 */
export function sendError(reply, status, message, extra = {}) {
  return reply.code(status).send(errorBody('object', { message, ...extra }));
}

/** The default message of a status: "Service Unavailable" for 503. @param {number} status */
export function statusText(status) {
  return STATUS_CODES[status] ?? `Status ${status}`;
}

/** Every failure, ours or the framework's, leaves in the error envelope. @param {import('fastify').FastifyInstance} app */
export function installErrorHandlers(app) {
  app.setNotFoundHandler((request, reply) => sendError(reply, 404, 'Not found', { code: 'not_found' }));

  app.setErrorHandler((error, request, reply) => {
    if (error.validation) {
      return sendError(reply, 400, 'Invalid request', {
        code: 'invalid_request',
        issues: error.validation.map(issueOf),
      });
    }
    const status = error.statusCode !== undefined && error.statusCode >= 400 && error.statusCode < 600
      ? error.statusCode
      : 500;
    if (status >= 500) {
      // The URL is logged, never the headers: they carry the bearer token.
      console.error(`[backend] ${request.method} ${request.url} failed:`, error);
      return sendError(reply, status, statusText(status));
    }
    return sendError(reply, status, error.message);
  });
}

/**
 * A schema validation failure as an issue: the path of the offending value in
 * the request body (or query), and what is wrong with it.
 * @param {import('fastify').FastifySchemaValidationError} failure
 * @returns {Issue}
 */
function issueOf(failure) {
  const path = failure.instancePath
    .split('/')
    .slice(1)
    .map((part) => part.replaceAll('~1', '/').replaceAll('~0', '~'))
    .map((part) => (/^\d+$/.test(part) ? Number(part) : part));
  const params = /** @type {Record<string, unknown>} */ (failure.params);
  const key = params.missingProperty ?? params.additionalProperty;
  if (typeof key === 'string') path.push(key);
  return { path, message: failure.message ?? 'is invalid' };
}
