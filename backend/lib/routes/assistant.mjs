import { sendError } from '../errors.mjs';
import { AssistantFiles } from '../assistant/files.mjs';
import { DAILY_LIMIT } from '../assistant/account-settings.mjs';
import { timelinePage } from '../assistant/timeline.mjs';
import { publicTurn } from '../assistant/turns.mjs';

const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });
const uuid = { type: 'string', pattern: '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$' };
const idParams = closed({ id: { type: 'string', minLength: 1, maxLength: 200 } }, ['id']);
const MESSAGE_LIMIT = 32_000;

/**
 * @typedef {object} AssistantDeps
 * @property {import('../assistant/turns.mjs').AssistantTurns} turns
 * @property {import('../assistant/account-settings.mjs').AssistantSettings} settings
 * @property {import('../assistant/files.mjs').AssistantFiles} files
 * @property {import('fastify').preHandlerAsyncHookHandler} requireAccount
 */

/**
 * The stand-in assistant's HTTP API under /api/assistant, every route behind the account check,
 * and the loopback page a share link opens.
 * @param {import('fastify').FastifyInstance} app
 * @param {AssistantDeps} deps
 */
export function assistantRoutes(app, { turns, settings, files, requireAccount }) {
  const uidOf = (/** @type {import('fastify').FastifyRequest} */ request) => /** @type {string} */ (request.accountUid);
  // The account check runs before the body is read or checked: a stranger learns nothing of the formats.
  const guarded = { onRequest: requireAccount };
  /** The account's turn named by the path, or a 404 answer. */
  const turnFor = (/** @type {import('fastify').FastifyRequest} */ request, /** @type {import('fastify').FastifyReply} */ reply) => {
    const turn = turns.turnOf(uidOf(request), /** @type {{id: string}} */ (request.params).id);
    if (turn === undefined) sendError(reply, 404, 'turn not found');
    return turn;
  };
  app.addHook('onSend', async (request, reply) => {
    if (request.url.startsWith('/api/assistant/')) reply.header('Cache-Control', 'no-store');
  });

  app.get('/api/assistant/usage', guarded, async () => settings.usage);
  app.get('/api/assistant/account', guarded, async () => settings.accountState());
  app.get('/api/assistant/agent/availability', guarded, async () => ({ allowed: settings.agentAllowed }));
  app.get('/api/assistant/ask/availability', guarded, async () => (settings.regionAllowed
    ? { regionAllowed: true, reason: 'ASK_REGION_ALLOWED', countryCode: 'ZZ' }
    : { regionAllowed: false, reason: 'ASK_REGION_UNAVAILABLE', countryCode: 'ZZ' }));

  app.post('/api/assistant/conversations/agent/turns', {
    ...guarded,
    schema: {
      body: closed({
        operationId: uuid,
        conversationId: { anyOf: [uuid, { type: 'null' }] },
        message: { type: 'string', minLength: 1, maxLength: MESSAGE_LIMIT },
        timeZone: { type: 'string', minLength: 1, maxLength: 100 },
        clientContext: { type: 'object' },
      }, ['operationId', 'message', 'timeZone', 'clientContext']),
    },
  }, async (request, reply) => {
    const body = /** @type {{operationId: string, message: string}} */ (request.body);
    if (body.message.trim() === '') return sendError(reply, 400, 'message is blank');
    if (!settings.regionAllowed) return reply.code(403).send({ error: 'ASK_REGION_UNAVAILABLE' });
    if (settings.usage.state !== 'available') return reply.code(429).send({ error: 'AGENT_WEEKLY_LIMIT_EXCEEDED', usage: settings.usage });
    const admitted = turns.submit(uidOf(request), body);
    if ('refusal' in admitted) {
      if (admitted.refusal.error === 'ASK_DAILY_LIMIT_EXCEEDED') {
        reply.header('X-Ask-Daily-Limit', String(DAILY_LIMIT));
        return reply.code(429).send({ error: admitted.refusal.error });
      }
      return reply.code(admitted.refusal.status).send({ error: admitted.refusal.error, usage: settings.exhaustedUsage() });
    }
    return { turn: publicTurn(admitted.turn) };
  });

  app.get('/api/assistant/turns/by-operation/:id', { ...guarded, schema: { params: idParams } }, async (request, reply) => {
    const turn = turns.turnByOperation(uidOf(request), /** @type {{id: string}} */ (request.params).id);
    return turn === undefined ? sendError(reply, 404, 'turn not found') : { turn: publicTurn(turn) };
  });

  app.get('/api/assistant/turns/:id', { ...guarded, schema: { params: idParams } }, async (request, reply) => {
    const turn = turnFor(request, reply);
    if (turn === undefined) return reply;
    return { turn: publicTurn(turn), events: turns.conversationEventsOf(turn) };
  });

  app.get('/api/assistant/turns/:id/progress', { ...guarded, schema: { params: idParams } }, async (request, reply) => {
    const turn = turnFor(request, reply);
    return turn === undefined ? reply : { steps: turn.progress.slice(-64) };
  });

  app.get('/api/assistant/turns/:id/diagnostics', { ...guarded, schema: { params: idParams } }, async (request, reply) => {
    const turn = turnFor(request, reply);
    if (turn === undefined) return reply;
    const last = turn.events.at(-1);
    return { turnId: turn.id, status: turn.status, attempt: turn.attempt, eventCount: turn.events.length, lastEventType: last?.type ?? null };
  });

  app.post('/api/assistant/turns/:id/stop', { ...guarded, schema: { params: idParams } }, async (request, reply) => {
    const turn = turnFor(request, reply);
    if (turn === undefined) return reply;
    const result = turns.stop(turn);
    return { result, turn: publicTurn(turn) };
  });

  app.post('/api/assistant/turns/:id/location', {
    ...guarded,
    schema: { params: idParams, body: closed({ location: { type: 'object' } }, ['location']) },
  }, async (request, reply) => {
    const turn = turnFor(request, reply);
    if (turn === undefined) return reply;
    if (turn.waiting !== 'location') return sendError(reply, 409, 'the turn is not waiting for a location');
    turns.answerLocation(turn, /** @type {{location: unknown}} */ (request.body).location);
    return { accepted: true };
  });

  app.post('/api/assistant/turns/:id/search-confirmation', {
    ...guarded,
    schema: { params: idParams, body: closed({ decision: { enum: ['approve', 'decline'] } }, ['decision']) },
  }, async (request, reply) => {
    const turn = turnFor(request, reply);
    if (turn === undefined) return reply;
    if (turn.waiting !== 'search') return sendError(reply, 409, 'the turn is not waiting for a search confirmation');
    turns.decideSearch(turn, /** @type {{decision: 'approve' | 'decline'}} */ (request.body).decision);
    return { turn: publicTurn(turn) };
  });

  app.get('/api/assistant/agent/conversations', {
    ...guarded,
    schema: { querystring: closed({ limit: { type: 'string', pattern: '^[0-9]{1,3}$' }, nextCursor: { type: 'string', maxLength: 4096 } }) },
  }, async (request, reply) => {
    const uid = uidOf(request);
    const query = /** @type {{limit?: string, nextCursor?: string}} */ (request.query);
    const limit = Number(query.limit ?? '10');
    if (limit < 1 || limit > 100) return sendError(reply, 400, 'limit must be from 1 to 100');
    const id = turns.conversationOf.get(uid);
    if (id === undefined) return { conversation: null, timeline: null };
    const events = turns.conversations.get(id) ?? [];
    return {
      conversation: { id, createdAt: events[0]?.createdAt ?? null, updatedAt: events.at(-1)?.createdAt ?? null },
      timeline: timelinePage(turns, uid, id, { limit, cursor: query.nextCursor }),
    };
  });

  app.get('/api/assistant/conversations/:id/timeline', {
    ...guarded,
    schema: { params: idParams, querystring: closed({ limit: { type: 'string', pattern: '^[0-9]{1,3}$' }, cursor: { type: 'string', pattern: '^[0-9]{1,9}$' } }) },
  }, async (request, reply) => {
    const uid = uidOf(request);
    const { id } = /** @type {{id: string}} */ (request.params);
    if (turns.conversationOf.get(uid) !== id) return sendError(reply, 404, 'conversation not found');
    const query = /** @type {{limit?: string, cursor?: string}} */ (request.query);
    return timelinePage(turns, uid, id, { limit: Number(query.limit ?? '100'), cursor: query.cursor });
  });

  const ratedTurn = (/** @type {import('fastify').FastifyRequest} */ request, /** @type {import('fastify').FastifyReply} */ reply) => {
    const turn = turns.turnOf(uidOf(request), /** @type {{turns_id: string}} */ (request.body).turns_id);
    if (turn === undefined) sendError(reply, 404, 'turn not found');
    return turn;
  };
  app.post('/api/assistant/conversations/turns/like/add', {
    ...guarded,
    schema: { body: closed({ turns_id: { type: 'string', minLength: 1, maxLength: 200 } }, ['turns_id']) },
  }, async (request, reply) => {
    const turn = ratedTurn(request, reply);
    return turn === undefined ? reply : settings.rate(uidOf(request), { turnsId: turn.id });
  });
  app.post('/api/assistant/conversations/turns/feedback/add', {
    ...guarded,
    schema: {
      body: closed({
        turns_id: { type: 'string', minLength: 1, maxLength: 200 },
        type: { type: 'string', minLength: 1, maxLength: 30 },
        content: { anyOf: [{ type: 'string', maxLength: 128_000 }, { type: 'null' }] },
      }, ['turns_id', 'type', 'content']),
    },
  }, async (request, reply) => {
    const turn = ratedTurn(request, reply);
    if (turn === undefined) return reply;
    const { type, content } = /** @type {{type: string, content: string | null}} */ (request.body);
    if (type.trim() === '') return sendError(reply, 400, 'type is blank');
    return settings.rate(uidOf(request), { turnsId: turn.id, type: type.trim(), content });
  });

  app.get('/api/assistant/settings/search', guarded, async (request) => settings.searchSettings(uidOf(request)));
  app.post('/api/assistant/data-recipient-acknowledgment', {
    ...guarded,
    schema: { body: closed({ noticeVersion: { type: 'integer', minimum: 1 }, accepted: { type: 'boolean' } }, ['noticeVersion', 'accepted']) },
  }, async (request) => {
    settings.acknowledgements.set(uidOf(request), /** @type {{noticeVersion: number, accepted: boolean}} */ (request.body));
    return settings.searchSettings(uidOf(request));
  });

  const operationOf = (/** @type {import('../assistant/turns.mjs').ActionOperation} */ operation) => ({
    id: operation.id,
    status: operation.status,
    resultEventId: operation.resultEventId,
    replacementOperationId: operation.replacementOperationId,
  });
  app.get('/api/assistant/actions/:id', { ...guarded, schema: { params: idParams } }, async (request, reply) => {
    const operation = turns.actionOf(uidOf(request), /** @type {{id: string}} */ (request.params).id);
    return operation === undefined ? sendError(reply, 404, 'proposal not found') : { operation: operationOf(operation) };
  });
  app.post('/api/assistant/actions/:id/decision', {
    ...guarded,
    schema: {
      params: idParams,
      body: closed({ decision: { enum: ['confirm', 'cancel', 'edit'] }, action: { type: 'object' } }, ['decision']),
    },
  }, async (request, reply) => {
    const operation = turns.actionOf(uidOf(request), /** @type {{id: string}} */ (request.params).id);
    if (operation === undefined) return sendError(reply, 404, 'proposal not found');
    const { decision, action } = /** @type {{decision: 'confirm' | 'cancel' | 'edit', action?: Record<string, unknown>}} */ (request.body);
    if ((decision === 'edit') !== (action !== undefined)) return sendError(reply, 400, 'an action goes with "edit" only');
    return { operation: operationOf(turns.decide(operation, decision, action)) };
  });

  const fileParams = closed({ fileId: { type: 'string', maxLength: 200 }, versionId: { type: 'string', maxLength: 200 } }, ['fileId', 'versionId']);
  const fileQuery = closed({ sha256: { type: 'string', pattern: '^[0-9a-f]{64}$' } }, ['sha256']);
  const fileFor = (/** @type {import('fastify').FastifyRequest} */ request, /** @type {import('fastify').FastifyReply} */ reply) => {
    const { fileId, versionId } = /** @type {{fileId: string, versionId: string}} */ (request.params);
    const file = files.find(uidOf(request), fileId, versionId, /** @type {{sha256: string}} */ (request.query).sha256);
    if (file === undefined) sendError(reply, 404, 'file not found');
    return file;
  };
  app.get('/api/assistant/v2/files/:fileId/versions/:versionId/download', {
    ...guarded,
    schema: { params: fileParams, querystring: fileQuery },
  }, async (request, reply) => {
    const file = fileFor(request, reply);
    if (file === undefined) return reply;
    reply.header('X-Assistant-File', AssistantFiles.header(file));
    reply.header('Access-Control-Expose-Headers', 'X-Assistant-File');
    return reply.type(file.mediaType).send(file.bytes);
  });
  app.post('/api/assistant/v2/files/:fileId/versions/:versionId/share', {
    ...guarded,
    schema: { params: fileParams, querystring: fileQuery },
  }, async (request, reply) => {
    const file = fileFor(request, reply);
    if (file === undefined) return reply;
    const { token, expiresAt } = files.share(file);
    // The service's own address, not the request's Host header, which the caller chooses.
    const { address, port } = /** @type {import('node:net').AddressInfo} */ (app.server.address());
    const host = address.includes(':') ? `[${address}]` : address;
    return { url: `http://${host}:${port}/shared/assistant-files/${token}`, expiresAt };
  });
  // The shared page: anyone with the link, no account. Served as a download so that a shared
  // HTML report never runs on the back end's own origin.
  app.get('/shared/assistant-files/:token', {
    schema: { params: closed({ token: { type: 'string', pattern: '^[A-Za-z0-9_-]{1,64}$' } }, ['token']) },
  }, async (request, reply) => {
    const file = files.shared(/** @type {{token: string}} */ (request.params).token);
    if (file === undefined) return sendError(reply, 404, 'link not found or expired');
    reply.header('Content-Disposition', `attachment; filename="${file.displayName.replace(/[^\w.-]/g, '_')}"`);
    reply.header('X-Content-Type-Options', 'nosniff');
    return reply.type(file.mediaType).send(file.bytes);
  });
}
