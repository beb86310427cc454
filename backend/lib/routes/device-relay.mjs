import websocket from '@fastify/websocket';

/** Largest frame the relay reads: a file read's result of 8 MiB, in JSON, with room to spare. */
const MAX_FRAME_BYTES = 32 * 1024 * 1024;

/**
 * The device relay's WebSocket endpoint "/ws".
 * @param {import('fastify').FastifyInstance} app
 * @param {{relay: import('../device-relay/relay.mjs').DeviceRelay}} deps
 */
export async function deviceRelayRoutes(app, { relay }) {
  await app.register(websocket, { options: { maxPayload: MAX_FRAME_BYTES } });
  app.get('/ws', { websocket: true }, (socket) => relay.accept(socket));
}
