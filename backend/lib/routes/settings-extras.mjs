import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendError } from '../errors.mjs';
import { CAMPAIGN_PICTURE } from '../settings-extras.mjs';

const ASSETS = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets', 'campaign');
const GMAIL = '/api/integrations/composio/gmail';

/**
 * The campaign banner (public) and its picture, and the Gmail connector of the
 * signed-in account: status, a connect link on the connector's host, disconnect.
 * @param {import('fastify').FastifyInstance} app
 * @param {{extras: import('../settings-extras.mjs').SettingsExtras, requireAccount: import('fastify').preHandlerAsyncHookHandler, connectorHost: string}} deps
 */
export function settingsExtrasRoutes(app, { extras, requireAccount, connectorHost }) {
  app.get('/api/campaign-banner', async (request, reply) => {
    reply.header('Cache-Control', 'no-store');
    return { banner: extras.banner };
  });

  app.get('/api/campaign-banner/assets/:file', async (request, reply) => {
    const { file } = /** @type {{file: string}} */ (request.params);
    // One picture of our own; any other name is unknown, never a path.
    if (file !== CAMPAIGN_PICTURE) return sendError(reply, 404, 'Not found');
    reply.type('image/png');
    return readFile(join(ASSETS, CAMPAIGN_PICTURE));
  });

  const connection = (uid) => ({ connected: extras.gmail.get(uid) === true, issue: null });

  app.get(GMAIL, { preHandler: requireAccount }, async (request) =>
    connection(/** @type {string} */ (request.accountUid)));

  app.post(`${GMAIL}/connect`, { preHandler: requireAccount }, async (request) => {
    const uid = /** @type {string} */ (request.accountUid);
    return { url: `https://${connectorHost}/authorize?account=${encodeURIComponent(uid)}` };
  });

  app.post(`${GMAIL}/disconnect`, { preHandler: requireAccount }, async (request) => {
    const uid = /** @type {string} */ (request.accountUid);
    extras.gmail.delete(uid);
    return connection(uid);
  });
}
