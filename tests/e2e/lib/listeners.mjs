// Loopback listeners that only count who reaches them: a page that must not reach out is
// checked by what they heard.

import { createSocket } from 'node:dgram';
import { once } from 'node:events';
import { createServer } from 'node:net';

// A TCP listener on 127.0.0.1 that counts connections and closes each at once.
export async function countingTcpListener() {
  let connections = 0;
  const server = createServer((socket) => {
    connections += 1;
    socket.destroy();
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { port: server.address().port, connections: () => connections, close: () => server.close() };
}

// A UDP socket on 127.0.0.1 that counts datagrams.
export async function countingUdpListener() {
  let datagrams = 0;
  const socket = createSocket('udp4');
  socket.on('message', () => {
    datagrams += 1;
  });
  socket.bind(0, '127.0.0.1');
  await once(socket, 'listening');
  return { port: socket.address().port, datagrams: () => datagrams, close: () => socket.close() };
}
