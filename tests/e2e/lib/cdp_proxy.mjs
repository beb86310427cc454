// Sits between playwright-core and the engine's DevTools endpoint on loopback. Playwright sends
// Browser.setDownloadBehavior while connecting, which this engine does not know and answers with
// an error that aborts the connection; the proxy answers that one method itself.

import { WebSocket, WebSocketServer } from 'ws';
import { once } from 'node:events';

const ANSWERED_HERE = new Set(['Browser.setDownloadBehavior']);

export async function startCdpProxy(upstreamUrl) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0, perMessageDeflate: false });
  await once(server, 'listening');
  const sockets = new Set();

  server.on('connection', (client) => {
    const upstream = new WebSocket(upstreamUrl, { perMessageDeflate: false, maxPayload: 0 });
    sockets.add(client);
    sockets.add(upstream);
    const queued = [];
    const closeBoth = () => {
      client.terminate();
      upstream.terminate();
      sockets.delete(client);
      sockets.delete(upstream);
    };

    upstream.on('open', () => {
      for (const text of queued) {
        upstream.send(text);
      }
      queued.length = 0;
    });
    client.on('message', (data) => {
      const text = data.toString();
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        message = undefined;
      }
      if (message && ANSWERED_HERE.has(message.method)) {
        client.send(JSON.stringify({ id: message.id, sessionId: message.sessionId, result: {} }));
        return;
      }
      if (upstream.readyState === WebSocket.OPEN) {
        upstream.send(text);
      } else {
        queued.push(text);
      }
    });
    upstream.on('message', (data) => {
      if (client.readyState === WebSocket.OPEN) {
        client.send(data.toString());
      }
    });
    client.on('close', closeBoth);
    upstream.on('close', closeBoth);
    client.on('error', closeBoth);
    upstream.on('error', closeBoth);
  });

  const { port } = server.address();
  return {
    url: `ws://127.0.0.1:${port}/devtools/browser`,
    close: async () => {
      for (const socket of sockets) {
        socket.terminate();
      }
      sockets.clear();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
