/**
 * DELETE /api/auth/me: deletes the signed-in account's data and ends all of its
 * sessions; the token that asked is refused from then on.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: import('../store.mjs').Store, requireAccount: import('fastify').preHandlerAsyncHookHandler, now: () => number}} deps
 */
export function accountRoutes(app, { store, requireAccount, now }) {
  app.delete('/api/auth/me', { preHandler: requireAccount }, async (request) => {
    await store.deleteAccount(/** @type {string} */ (request.accountUid), now());
    return { deleted: true };
  });
}
