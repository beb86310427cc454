import { sendError } from '../errors.mjs';

const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });
const frameId = { type: 'string', minLength: 1, maxLength: 200 };
const connection = closed({ id: { type: 'string', pattern: '^[0-9]{1,12}$' } }, ['id']);

/**
 * The device relay's part of the test control API: the connected devices, frames sent to a
 * device (invocations, both push shapes, auth errors, "cloud.test"), the relay's behaviour
 * (heartbeat answers, result acknowledgements, how a hello is answered, a call right after it),
 * dropping a connection,
 * and the frames received.
 * @param {import('fastify').FastifyInstance} app
 * @param {{relay: import('../device-relay/relay.mjs').DeviceRelay, prefix: string}} deps
 */
export function deviceRelayControlRoutes(app, { relay, prefix }) {
  const base = `${prefix}/device-relay`;

  /** @param {import('fastify').FastifyRequest} request @param {import('fastify').FastifyReply} reply */
  const target = (request, reply) => {
    const device = relay.device(/** @type {{id: string}} */ (request.params).id);
    if (device === undefined) sendError(reply, 404, 'no such device');
    return device;
  };

  app.get(`${base}/devices`, async () => ({ devices: relay.devices() }));

  app.post(`${base}/devices/:id/invocations`, {
    schema: {
      params: connection,
      body: closed({
        capabilityId: { type: 'string', minLength: 1 },
        args: { type: 'object' },
        timeoutMs: { type: 'integer', minimum: 1 },
        invocationId: frameId,
        frameId,
      }, ['capabilityId']),
    },
  }, async (request, reply) => {
    const device = target(request, reply);
    if (device === undefined) return reply;
    const body = /** @type {{capabilityId: string, args?: object, timeoutMs?: number, invocationId?: string, frameId?: string}} */ (request.body);
    const frame = relay.send(device, {
      type: 'invocation.request',
      ...(body.frameId !== undefined && { id: body.frameId }),
      invocationId: body.invocationId ?? crypto.randomUUID(),
      capabilityId: body.capabilityId,
      args: body.args ?? {},
      ...(body.timeoutMs !== undefined && { timeoutMs: body.timeoutMs }),
    });
    return { frame };
  });

  // Either shape: {payload} or the resource notification {capabilityId, args}.
  app.post(`${base}/devices/:id/pushes`, {
    schema: {
      params: connection,
      body: closed({ payload: { type: 'object' }, capabilityId: { type: 'string' }, args: {}, originId: frameId, frameId }),
    },
  }, async (request, reply) => {
    const device = target(request, reply);
    if (device === undefined) return reply;
    const body = /** @type {{payload?: object, capabilityId?: string, args?: unknown, originId?: string, frameId?: string}} */ (request.body);
    if ((body.payload === undefined) === (body.capabilityId === undefined)) {
      return sendError(reply, 400, 'give either payload or capabilityId and args');
    }
    const frame = relay.send(device, {
      type: 'event.push',
      ...(body.frameId !== undefined && { id: body.frameId }),
      ...(body.originId !== undefined && { origin_id: body.originId }),
      ...(body.payload !== undefined ? { payload: body.payload } : { capabilityId: body.capabilityId, args: body.args }),
    });
    return { frame };
  });

  app.post(`${base}/devices/:id/auth-errors`, {
    schema: {
      params: connection,
      body: closed({ code: { enum: ['token-expired', 'token-revoked', 'invalid-token', 'auth-unavailable'] } }, ['code']),
    },
  }, async (request, reply) => {
    const device = target(request, reply);
    if (device === undefined) return reply;
    return { frame: relay.send(device, { type: 'cloud.auth_error', code: /** @type {{code: string}} */ (request.body).code }) };
  });

  app.post(`${base}/devices/:id/tests`, { schema: { params: connection } }, async (request, reply) => {
    const device = target(request, reply);
    if (device === undefined) return reply;
    return { frame: relay.send(device, { type: 'cloud.test' }) };
  });

  app.delete(`${base}/devices/:id`, { schema: { params: connection } }, async (request, reply) => {
    if (!relay.drop(/** @type {{id: string}} */ (request.params).id)) return sendError(reply, 404, 'no such device');
    return { dropped: true };
  });

  app.put(`${base}/behaviour`, {
    schema: {
      body: closed({
        answerHeartbeats: { type: 'boolean' },
        acknowledgeResults: { type: 'boolean' },
        hello: { enum: ['proved', 'unproved', 'wrong-proof', 'silent'] },
        invokeOnHello: { anyOf: [{ type: 'string', minLength: 1 }, { type: 'null' }] },
      }),
    },
  }, async (request) => {
    const body = /** @type {{answerHeartbeats?: boolean, acknowledgeResults?: boolean, hello?: import('../device-relay/relay.mjs').HelloMode, invokeOnHello?: string | null}} */ (request.body);
    if (body.answerHeartbeats !== undefined) relay.answerHeartbeats = body.answerHeartbeats;
    if (body.acknowledgeResults !== undefined) relay.acknowledgeResults = body.acknowledgeResults;
    if (body.hello !== undefined) relay.helloMode = body.hello;
    if (body.invokeOnHello !== undefined) relay.invokeOnHello = body.invokeOnHello;
    return {
      answerHeartbeats: relay.answerHeartbeats, acknowledgeResults: relay.acknowledgeResults, hello: relay.helloMode, invokeOnHello: relay.invokeOnHello,
    };
  });

  app.get(`${base}/frames`, async () => ({ frames: relay.frameLog }));

  app.delete(`${base}/frames`, async () => {
    relay.frameLog = [];
    return { cleared: true };
  });
}
