import { sendError } from '../errors.mjs';
import { AVAILABLE_USAGE } from '../assistant/account-settings.mjs';
import { STREAM_CAPABILITIES } from '../assistant/turn-stream.mjs';
import { publicTurn } from '../assistant/turns.mjs';

const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });
const idParams = closed({ id: { type: 'string', minLength: 1, maxLength: 200 } }, ['id']);

/**
 * The stand-in assistant's test controls: holding turns and releasing their steps, dropping a
 * subscription or the sockets of an account, answering "token-expired" once, the region, usage,
 * agent availability and stream capabilities, and what the stream received.
 * @param {import('fastify').FastifyInstance} app
 * @param {object} deps
 * @param {import('../assistant/turns.mjs').AssistantTurns} deps.turns
 * @param {import('../assistant/account-settings.mjs').AssistantSettings} deps.settings
 * @param {import('../assistant/turn-stream.mjs').TurnStream} deps.stream
 * @param {import('../device-relay/relay.mjs').DeviceRelay} deps.relay
 * @param {() => void} deps.reset
 * @param {string} deps.prefix
 */
export function assistantControlRoutes(app, { turns, settings, stream, relay, reset, prefix }) {
  const base = `${prefix}/assistant`;

  app.put(`${base}/hold`, { schema: { body: closed({ hold: { type: 'boolean' } }, ['hold']) } }, async (request) => {
    turns.holdNewTurns = /** @type {{hold: boolean}} */ (request.body).hold;
    return { hold: turns.holdNewTurns };
  });

  app.get(`${base}/turns`, async () => ({
    turns: [...turns.turns.values()].map((turn) => ({
      ...publicTurn(turn),
      uid: turn.uid,
      held: turn.held,
      events: turn.events.map(({ preview, ...event }) => event),
    })),
  }));

  app.post(`${base}/turns/:id/release`, {
    schema: { params: idParams, body: closed({ count: { type: 'integer', minimum: 1, maximum: 10_000 }, all: { type: 'boolean' } }) },
  }, async (request, reply) => {
    const turn = turns.turns.get(/** @type {{id: string}} */ (request.params).id);
    if (turn === undefined) return sendError(reply, 404, 'turn not found');
    const { count = 1, all = false } = /** @type {{count?: number, all?: boolean}} */ (request.body ?? {});
    if (all) turn.held = false;
    turns.release(turn, count);
    return { released: all ? 'all' : count };
  });

  app.delete(`${base}/subscriptions/:id`, { schema: { params: idParams } }, async (request, reply) => (
    stream.drop(/** @type {{id: string}} */ (request.params).id) ? { dropped: true } : sendError(reply, 404, 'no such subscription')
  ));

  // Drops every socket of an account: the client sees its connection lost mid-stream.
  app.delete(`${base}/sockets/:id`, { schema: { params: idParams } }, async (request) => {
    const uid = /** @type {{id: string}} */ (request.params).id;
    const dropped = relay.devices().filter((device) => device.uid === uid).map((device) => device.connectionId);
    for (const id of dropped) relay.drop(id);
    return { dropped };
  });

  app.post(`${base}/token-expired-once`, async () => {
    stream.expireOnce = true;
    return { armed: true };
  });

  app.put(`${base}/settings`, {
    schema: {
      body: closed({
        regionAllowed: { type: 'boolean' },
        usage: { enum: ['available', 'exhausted', 'temporarily_unavailable'] },
        agentAllowed: { type: 'boolean' },
        accountActivated: { type: 'boolean' },
        accountPaused: { type: 'boolean' },
        askCapability: { type: 'boolean' },
        capabilities: { type: 'array', items: { enum: [...STREAM_CAPABILITIES] }, uniqueItems: true },
      }),
    },
  }, async (request) => {
    const body = /** @type {{regionAllowed?: boolean, usage?: string, agentAllowed?: boolean, accountActivated?: boolean, accountPaused?: boolean, askCapability?: boolean, capabilities?: string[]}} */ (request.body);
    if (body.regionAllowed !== undefined) settings.regionAllowed = body.regionAllowed;
    if (body.agentAllowed !== undefined) settings.agentAllowed = body.agentAllowed;
    if (body.accountActivated !== undefined) settings.accountActivated = body.accountActivated;
    if (body.accountPaused !== undefined) settings.accountPaused = body.accountPaused;
    if (body.askCapability !== undefined) settings.askCapability = body.askCapability;
    if (body.usage === 'available') settings.usage = { ...AVAILABLE_USAGE };
    if (body.usage === 'exhausted') settings.usage = settings.exhaustedUsage();
    if (body.usage === 'temporarily_unavailable') settings.usage = { version: 1, state: 'temporarily_unavailable', recheckAt: null };
    if (body.capabilities !== undefined) relay.serviceCapabilities = [...body.capabilities];
    return {
      regionAllowed: settings.regionAllowed,
      usage: settings.usage,
      agentAllowed: settings.agentAllowed,
      account: settings.accountState(),
      capabilities: relay.serviceCapabilities,
    };
  });

  // What the stream received: the "client.assistant" frames, oldest first.
  app.get(`${base}/received`, async () => ({
    frames: relay.frameLog
      .filter((entry) => entry.frame.type === 'client.assistant')
      .map((entry) => ({ connectionId: entry.connectionId, subscriptionId: entry.frame.subscriptionId, data: entry.frame.data })),
  }));

  app.post(`${base}/reset`, async () => {
    reset();
    relay.serviceCapabilities = [...STREAM_CAPABILITIES];
    return { reset: true };
  });
}
