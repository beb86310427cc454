import { once } from 'node:events';
import WebSocket from 'ws';
import { call, issueToken } from './support.mjs';

/**
 * Device-relay clients of the test server at `url`: `connect` opens a socket that collects what
 * the relay sends; `signedInDevice` also authenticates as `uid` and says hello.
 * @param {string} url
 */
export function relayClients(url) {
  const relayUrl = `${url.replace('http://', 'ws://')}/ws`;

  async function connect() {
    const socket = new WebSocket(relayUrl);
    /** @type {Record<string, any>[]} */
    const received = [];
    /** @type {(() => void)[]} */
    const waiters = [];
    socket.on('message', (data) => {
      received.push(JSON.parse(data.toString()));
      waiters.splice(0).forEach((wake) => wake());
    });
    await once(socket, 'open');
    const send = (/** @type {object} */ frame) => socket.send(JSON.stringify(frame));
    /** The first received frame matching `test` (a type, or a predicate), waiting for it when needed. */
    const next = async (/** @type {string | ((frame: Record<string, any>) => boolean)} */ test) => {
      const matches = typeof test === 'string' ? (/** @type {Record<string, any>} */ frame) => frame.type === test : test;
      for (;;) {
        const found = received.find(matches);
        if (found !== undefined) return found;
        await new Promise((wake) => waiters.push(/** @type {() => void} */ (wake)));
      }
    };
    return { socket, received, send, next };
  }

  async function signedInDevice(uid = 'relayUser01', deviceId = 'd_test') {
    const client = await connect();
    client.send({ type: 'client.authenticate', token: await issueToken(url, uid) });
    client.send({ type: 'device.hello', id: 'hello-1', timestamp: new Date().toISOString(), deviceId, protocol: 'canonical-v1', platform: 'linux', appVersion: '1.0.0', grantedRoots: ['/home/x'], usageNotifications: true });
    await client.next('cloud.hello_ack');
    const devices = (await call(`${url}/__test/device-relay/devices`)).json.devices;
    const device = devices.find((/** @type {any} */ d) => d.uid === uid && d.hello?.deviceId === deviceId);
    return { ...client, connectionId: device.connectionId };
  }

  return { connect, signedInDevice };
}
