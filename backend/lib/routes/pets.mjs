import { sendDocument } from '../conditional.mjs';

/**
 * GET /api/pets: the signed-in account's pets, {"pets": [...]} in the account's
 * order; a new account has none.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: import('../store.mjs').Store, requireAccount: import('fastify').preHandlerAsyncHookHandler}} deps
 */
export function petRoutes(app, { store, requireAccount }) {
  app.get('/api/pets', { preHandler: requireAccount }, (request, reply) =>
    sendDocument(request, reply, { pets: store.petsOf(/** @type {string} */ (request.accountUid)) }),
  );
}
