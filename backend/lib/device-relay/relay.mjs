import { randomUUID } from 'node:crypto';
import { verifyToken } from '../auth/verify-token.mjs';
import { DEVICE_CAPABILITIES } from './capabilities.mjs';
import { signRelayProof } from './proof.mjs';

/**
 * How the relay answers a hello: signed with its proof key (when it has one), unsigned, signed
 * over the wrong hello, or not at all; the last three let tests play a relay that is not ours.
 * @typedef {'proved' | 'unproved' | 'wrong-proof' | 'silent'} HelloMode
 */

/** How many received frames the test log keeps. */
const FRAME_LOG_LIMIT = 2000;

/**
 * @typedef {object} Connection
 * @property {string} id
 * @property {import('ws').WebSocket} socket
 * @property {string | null} uid the account, once "client.authenticate" passed
 * @property {Record<string, unknown> | null} hello the last "device.hello"
 * @property {string} [token] the token it authenticated with (never logged), checked again by
 *   services that outlive it
 */

/**
 * The service side of the device socket ("canonical-v1"): authentication with the same token
 * check as the HTTP routes, the hello answer, heartbeat and result acknowledgements. Tests
 * steer it through the control API (routes/device-relay-control.mjs).
 */
export class DeviceRelay {
  /**
   * @param {object} deps
   * @param {import('../auth/verify-token.mjs').VerifyContext['secret']} deps.secret
   * @param {string} [deps.emulatorProject]
   * @param {import('../store.mjs').Store} deps.store
   * @param {() => number} deps.now
   * @param {import('node:crypto').KeyObject} [deps.proofKey] signs the hello acknowledgements
   */
  constructor({ secret, emulatorProject, store, now, proofKey }) {
    this.proofKey = proofKey;
    /** @type {HelloMode} */
    this.helloMode = 'proved';
    /** @type {string | null} a capability the relay calls at once after each hello, as a relay in a hurry would */
    this.invokeOnHello = null;
    this.verify = (/** @type {string} */ token) =>
      verifyToken(token, { secret, emulatorProject, revokedAt: (uid) => store.revokedAt(uid), now: now() });
    this.now = now;
    /** @type {Map<string, Connection>} */
    this.connections = new Map();
    /** @type {{connectionId: string, frame: Record<string, unknown>}[]} */
    this.frameLog = [];
    this.nextId = 1;
    this.answerHeartbeats = true;
    this.acknowledgeResults = true;
    /** @type {string[]} what "cloud.hello_ack" offers besides the device capabilities */
    this.serviceCapabilities = [];
    this.defaultServiceCapabilities = [];
    /** @type {((connection: Connection, frame: Record<string, unknown>) => void) | null} */
    this.onAssistant = null;
    /** @type {((connectionId: string) => void) | null} */
    this.onDisconnect = null;
  }

  /** The service capabilities "cloud.hello_ack" offers, also after a reset. @param {readonly string[]} names */
  offer(names) {
    this.defaultServiceCapabilities = [...names];
    this.serviceCapabilities = [...names];
  }

  /** @param {import('ws').WebSocket} socket */
  accept(socket) {
    /** @type {Connection} */
    const connection = { id: String(this.nextId++), socket, uid: null, hello: null };
    this.connections.set(connection.id, connection);
    socket.on('message', (data, isBinary) => {
      if (!isBinary) this.receive(connection, data.toString());
    });
    const forget = () => {
      this.connections.delete(connection.id);
      this.onDisconnect?.(connection.id);
    };
    socket.on('close', forget);
    socket.on('error', forget);
  }

  /** @param {Connection} connection @param {string} text */
  receive(connection, text) {
    let frame;
    try {
      frame = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof frame !== 'object' || frame === null || typeof frame.type !== 'string') return;
    // The token never reaches the log.
    const { token, ...logged } = frame;
    this.frameLog.push({ connectionId: connection.id, frame: logged });
    if (this.frameLog.length > FRAME_LOG_LIMIT) this.frameLog.shift();
    if (frame.type === 'client.authenticate') {
      this.authenticate(connection, token);
      return;
    }
    if (connection.uid === null) return;
    switch (frame.type) {
      case 'device.hello': {
        connection.hello = logged;
        if (this.helloMode !== 'silent') {
          const proof = this.helloProof(connection.uid, frame);
          this.send(connection, {
            type: 'cloud.hello_ack',
            inReplyTo: frame.id,
            capabilities: [...DEVICE_CAPABILITIES, ...this.serviceCapabilities],
            ...(proof === undefined ? {} : { relayProof: proof }),
          });
        }
        if (this.invokeOnHello !== null) {
          this.send(connection, { type: 'invocation.request', invocationId: randomUUID(), capabilityId: this.invokeOnHello, args: {} });
        }
        return;
      }
      case 'client.assistant':
        this.onAssistant?.(connection, frame);
        return;
      case 'device.heartbeat':
        if (this.answerHeartbeats) this.send(connection, { type: 'cloud.heartbeat_ack' });
        return;
      case 'invocation.result':
        if (this.acknowledgeResults && typeof frame.invocationId === 'string') {
          this.send(connection, { type: 'cloud.result_ack', invocationId: frame.invocationId });
        }
        return;
      default:
    }
  }

  /**
   * The proof for a hello of `uid`'s device, as the hello mode says; none without a key.
   * @param {string} uid @param {Record<string, unknown>} hello
   */
  helloProof(uid, hello) {
    if (this.proofKey === undefined || this.helloMode === 'unproved') return undefined;
    if (typeof hello.id !== 'string' || typeof hello.deviceId !== 'string') return undefined;
    const helloId = this.helloMode === 'wrong-proof' ? `${hello.id}-other` : hello.id;
    return signRelayProof(this.proofKey, { helloId, deviceId: hello.deviceId, account: uid });
  }

  /** @param {Connection} connection @param {unknown} token */
  authenticate(connection, token) {
    const verdict = typeof token === 'string' && token.length > 0 && token.length <= 16384
      ? this.verify(token)
      : /** @type {const} */ ({ ok: false, refusal: 'invalid-token' });
    if (verdict.ok) {
      connection.uid = verdict.uid;
      connection.token = /** @type {string} */ (token);
      return;
    }
    this.send(connection, { type: 'cloud.auth_error', code: verdict.refusal });
    connection.socket.close(1008, 'Authentication failed');
  }

  /**
   * Sends a frame with a fresh id and timestamp (unless the caller gives its own).
   * @param {Connection} connection @param {Record<string, unknown>} fields
   */
  send(connection, fields) {
    const frame = { id: randomUUID(), timestamp: new Date(this.now()).toISOString(), ...fields };
    connection.socket.send(JSON.stringify(frame));
    return frame;
  }

  /** The connections that passed authentication. */
  devices() {
    return [...this.connections.values()]
      .filter((connection) => connection.uid !== null)
      .map(({ id, uid, hello }) => ({ connectionId: id, uid, hello }));
  }

  /** @param {string} connectionId */
  device(connectionId) {
    const connection = this.connections.get(connectionId);
    return connection?.uid === null ? undefined : connection;
  }

  /** @param {string} connectionId */
  drop(connectionId) {
    const connection = this.connections.get(connectionId);
    if (connection === undefined) return false;
    connection.socket.terminate();
    this.connections.delete(connectionId);
    this.onDisconnect?.(connectionId);
    return true;
  }

  reset() {
    for (const id of [...this.connections.keys()]) this.drop(id);
    this.frameLog = [];
    this.answerHeartbeats = true;
    this.acknowledgeResults = true;
    this.helloMode = 'proved';
    this.invokeOnHello = null;
    this.serviceCapabilities = [...this.defaultServiceCapabilities];
  }
}
