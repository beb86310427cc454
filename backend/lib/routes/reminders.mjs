import { randomUUID } from 'node:crypto';
import { sendError } from '../errors.mjs';
import { checkOperation, isDateTime, OperationProblem } from '../reminders/operation-checks.mjs';
import { OperationReused } from '../reminders/reminder-book.mjs';
import { UID_PATTERN } from '../uid.mjs';

/**
 * GET /api/reminders: the account's snapshot. POST /api/reminders/operations: one operation
 * applied (or answered again), with its result and the snapshot after it. A malformed
 * operation, or a known operation id with other contents, answers 400.
 * @param {import('fastify').FastifyInstance} app
 * @param {{book: import('../reminders/reminder-book.mjs').ReminderBook, requireAccount: import('fastify').preHandlerHookHandler}} deps
 */
export function reminderRoutes(app, { book, requireAccount }) {
  app.get('/api/reminders', { preHandler: requireAccount }, async (request) =>
    book.snapshot(/** @type {string} */ (request.accountUid)));

  app.post('/api/reminders/operations', { preHandler: requireAccount }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    try {
      const result = book.apply(uid, checkOperation(request.body));
      return { result, snapshot: book.snapshot(uid) };
    } catch (error) {
      if (error instanceof OperationProblem || error instanceof OperationReused) {
        return sendError(reply, 400, error.message, { code: 'invalid_operation' });
      }
      throw error;
    }
  });
}

const closed = (properties, required = []) => ({ type: 'object', additionalProperties: false, properties, required });
const params = closed({ uid: { type: 'string', pattern: UID_PATTERN }, id: { type: 'string', minLength: 1 } }, ['uid', 'id']);

/**
 * Test controls: read an account's reminders, delete or edit one "on another device", or give it
 * a long history made there.
 * Refusals, delays and the received requests come from the general overrides and request log.
 * @param {import('fastify').FastifyInstance} app
 * @param {{book: import('../reminders/reminder-book.mjs').ReminderBook, prefix: string}} deps
 */
export function reminderControlRoutes(app, { book, prefix }) {
  app.get(`${prefix}/reminders/:uid`, {
    schema: { params: closed({ uid: { type: 'string', pattern: UID_PATTERN } }, ['uid']) },
  }, async (request) => book.snapshot(/** @type {{uid: string}} */ (request.params).uid));

  app.post(`${prefix}/reminders/:uid/history`, {
    schema: {
      params: closed({ uid: { type: 'string', pattern: UID_PATTERN } }, ['uid']),
      body: closed({
        reminders: { type: 'integer', minimum: 1, maximum: 20_000 },
        records: { type: 'integer', minimum: 0, maximum: 100_000 },
      }, ['reminders', 'records']),
    },
  }, async (request) => {
    const { reminders, records } = /** @type {{reminders: number, records: number}} */ (request.body);
    book.addHistoryElsewhere(/** @type {{uid: string}} */ (request.params).uid, reminders, records);
    return { added: true };
  });

  app.delete(`${prefix}/reminders/:uid/:id`, { schema: { params } }, async (request, reply) => {
    const { uid, id } = /** @type {{uid: string, id: string}} */ (request.params);
    if (!book.deleteElsewhere(uid, id, randomUUID())) return sendError(reply, 404, 'no such reminder');
    return { deleted: true };
  });

  app.patch(`${prefix}/reminders/:uid/:id`, {
    schema: {
      params,
      body: closed({ content: { type: 'string', minLength: 1 }, triggerAt: { type: 'string' } }),
    },
  }, async (request, reply) => {
    const { uid, id } = /** @type {{uid: string, id: string}} */ (request.params);
    const change = /** @type {{content?: string, triggerAt?: string}} */ (request.body);
    if (change.triggerAt !== undefined && !isDateTime(change.triggerAt)) return sendError(reply, 400, 'invalid triggerAt');
    if (!book.editElsewhere(uid, id, randomUUID(), change)) return sendError(reply, 404, 'no such reminder');
    return { edited: true };
  });
}
