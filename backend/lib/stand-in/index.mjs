import { appleFacebookRoutes } from './apple-facebook.mjs';
import { googleRoutes } from './google.mjs';

/**
 * The stand-in sign-in providers, for development and tests only: they make
 * the whole browser sign-in run on this machine against the identity
 * service's Auth emulator, which accepts the unsigned credentials they hand out.
 * @param {import('fastify').FastifyInstance} app
 * @param {{now: () => number}} deps
 */
export async function standInRoutes(app, deps) {
  await googleRoutes(app, deps);
  appleFacebookRoutes(app, deps);
}
