import { setTimeout as sleep } from 'node:timers/promises';
import { errorBody, statusText } from './errors.mjs';
import { redactBody } from './request-log.mjs';
import { CONTROL_PREFIX } from './routes/control-api.mjs';

/** @param {string} url */
const pathOf = (url) => url.split('?')[0];
/** @param {string} url */
const isControlRequest = (url) => url === CONTROL_PREFIX || url.startsWith(`${CONTROL_PREFIX}/`);

/**
 * Records every request other than the control API's own, with its body once
 * parsed. Added before CORS so preflights are recorded too.
 * @param {import('fastify').FastifyInstance} app
 * @param {import('./request-log.mjs').RequestLog} requestLog
 */
export function addRecording(app, requestLog) {
  app.decorateRequest('logEntry', null);
  app.addHook('onRequest', async (request) => {
    if (isControlRequest(request.url)) return;
    request.logEntry = requestLog.record({
      method: request.method,
      path: pathOf(request.url),
      query: /** @type {Record<string, unknown>} */ (request.query ?? {}),
      headers: request.headers,
    });
  });
  app.addHook('preValidation', async (request) => {
    if (request.logEntry) request.logEntry.body = redactBody(request.body ?? null);
  });
}

const TRICKLE_LENGTH = 1024 * 1024;
const TRICKLE_INTERVAL_MS = 1000;

/**
 * A body that never finishes in any test's time: the head at once, then one byte a second
 * until the client goes.
 * @param {import('fastify').FastifyReply} reply
 */
function trickle(reply) {
  reply.hijack();
  const raw = reply.raw;
  raw.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': TRICKLE_LENGTH });
  let sent = 0;
  const timer = setInterval(() => {
    sent += 1;
    raw.write('x');
    if (sent >= TRICKLE_LENGTH) {
      clearInterval(timer);
      raw.end();
    }
  }, TRICKLE_INTERVAL_MS);
  raw.on('close', () => clearInterval(timer));
  return reply;
}

/**
 * Applies forced answers before authentication and the route, so a forced 503
 * needs no valid token. Added after CORS so forced answers still reach the page.
 * @param {import('fastify').FastifyInstance} app
 * @param {import('./overrides.mjs').Overrides} overrides
 */
export function addOverrides(app, overrides) {
  app.addHook('onRequest', async (request, reply) => {
    if (request.method === 'OPTIONS' || isControlRequest(request.url)) return undefined;
    const override = overrides.take(request.method, pathOf(request.url));
    if (!override) return undefined;
    if (override.delayMs) await sleep(override.delayMs);
    if (override.trickle) return trickle(reply);
    const { status } = override;
    if (status === undefined) return undefined;
    reply.code(status);
    if (override.body !== undefined) {
      return reply.type('application/json; charset=utf-8').send(JSON.stringify(override.body));
    }
    if (status < 400) return reply.send();
    const { form = 'object', message = statusText(status), code, issues } = override;
    return reply.send(errorBody(form, { message, code, issues }));
  });
}
