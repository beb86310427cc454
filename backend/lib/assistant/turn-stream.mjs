import { renderPreview } from './previews.mjs';
import { TERMINAL_EVENTS } from './turns.mjs';

/** The capabilities the stream offers in "cloud.hello_ack". */
export const STREAM_CAPABILITIES = Object.freeze([
  'assistant-turn-stream-v1', 'assistant-turn-preview-v1', 'assistant-turn-timeline-v1', 'assistant-turn-tools-v1',
]);
export const STREAM_PUSH_EVENT = 'assistant.turn_stream.v1';
/** Frames sent and not yet acknowledged, per subscription. */
export const ACK_WINDOW = 16;
/** The "ready" version of each subscription kind; previews are written in version − 1. */
const VERSIONS = Object.freeze({ subscribe: 1, 'subscribe.preview': 2, 'subscribe.timeline': 3, 'subscribe.tools': 4 });
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const CURSOR = /^(\d{1,20})-(\d{1,20})$/;

/**
 * @typedef {import('./turns.mjs').Turn} Turn
 * @typedef {import('./turns.mjs').TurnEvent} TurnEvent
 * @typedef {object} Subscription
 * @property {string} id
 * @property {string} connectionId
 * @property {Turn} turn
 * @property {number} version
 * @property {number} sentFrames frame ids used so far
 * @property {number} acknowledged the highest frame id acknowledged
 * @property {number} position the index in the turn's events of the next one to look at
 * @property {boolean} ended
 * @typedef {{id: string, uid: string | null, token?: string}} StreamConnection
 */

/** "{attempt}-{sequence}" as two numbers; null when the text is not a cursor. @param {unknown} text */
export function readCursor(text) {
  const match = typeof text === 'string' && text.length <= 64 ? CURSOR.exec(text) : null;
  return match === null ? null : { attempt: Number(match[1]), sequence: Number(match[2]) };
}

/**
 * The turn stream over the device relay: "client.assistant" frames subscribe to a turn's
 * events, acknowledge them and unsubscribe; answers go out as "event.push" frames.
 */
export class TurnStream {
  /**
   * @param {object} deps
   * @param {import('./turns.mjs').AssistantTurns} deps.turns
   * @param {(connectionId: string, fields: Record<string, unknown>) => void} deps.send
   * @param {(token: string) => {ok: true, uid: string} | {ok: false, refusal: string}} deps.verify
   */
  constructor({ turns, send, verify }) {
    this.turns = turns;
    this.send = send;
    this.verify = verify;
    /** @type {Map<string, Subscription>} keyed by connection and subscription id */
    this.subscriptions = new Map();
    /** The next subscribe is answered "token-expired" (a test switch). */
    this.expireOnce = false;
    turns.listeners.add((turn) => {
      for (const subscription of this.subscriptions.values()) {
        if (subscription.turn === turn) this.pump(subscription);
      }
    });
  }

  /** @param {StreamConnection} connection @param {Record<string, unknown>} frame */
  receive(connection, frame) {
    const { subscriptionId, data } = frame;
    if (typeof subscriptionId !== 'string' || !UUID.test(subscriptionId) || typeof data !== 'object' || data === null) return;
    const key = `${connection.id}/${subscriptionId}`;
    const message = /** @type {Record<string, unknown>} */ (data);
    const answer = (/** @type {Record<string, unknown>} */ fields) => this.deliver(connection.id, subscriptionId, fields);
    if (message.type === 'ack') {
      const subscription = this.subscriptions.get(key);
      if (subscription !== undefined && Number.isSafeInteger(message.frameId)) {
        subscription.acknowledged = Math.max(subscription.acknowledged, Math.min(/** @type {number} */ (message.frameId), subscription.sentFrames));
        this.pump(subscription);
      }
      return;
    }
    if (message.type === 'unsubscribe') {
      this.subscriptions.delete(key);
      return;
    }
    const version = VERSIONS[/** @type {keyof typeof VERSIONS} */ (message.type)];
    if (version === undefined) {
      answer({ type: 'stream.error', code: 'protocol-error' });
      return;
    }
    this.subscriptions.delete(key);
    const after = message.after === undefined ? { attempt: 0, sequence: -1 } : readCursor(message.after);
    if (typeof message.turnId !== 'string' || after === null) {
      answer({ type: 'stream.error', code: 'protocol-error' });
      return;
    }
    const verdict = connection.token === undefined ? { ok: false, refusal: 'invalid-token' } : this.verify(connection.token);
    if (this.expireOnce || (!verdict.ok && verdict.refusal === 'token-expired')) {
      this.expireOnce = false;
      answer({ type: 'stream.error', code: 'token-expired' });
      return;
    }
    const turn = connection.uid === null ? undefined : this.turns.turnOf(connection.uid, message.turnId);
    if (turn === undefined) {
      answer({ type: 'stream.error', code: 'not-found' });
      return;
    }
    const position = turn.events.findIndex((event) =>
      event.attempt > after.attempt || (event.attempt === after.attempt && event.sequence > after.sequence));
    /** @type {Subscription} */
    const subscription = {
      id: subscriptionId,
      connectionId: connection.id,
      turn,
      version,
      sentFrames: 0,
      acknowledged: 0,
      position: position === -1 ? turn.events.length : position,
      ended: false,
    };
    this.subscriptions.set(key, subscription);
    answer({ type: 'ready', version, turnId: turn.id });
    this.pump(subscription);
  }

  /** Sends what the window allows of the turn's events not yet sent. @param {Subscription} subscription */
  pump(subscription) {
    const { turn } = subscription;
    while (!subscription.ended && subscription.sentFrames - subscription.acknowledged < ACK_WINDOW && subscription.position < turn.events.length) {
      const event = turn.events[subscription.position];
      subscription.position += 1;
      const written = this.render(event, subscription.version);
      if (written === null) continue;
      subscription.sentFrames += 1;
      this.deliver(subscription.connectionId, subscription.id, {
        type: 'event',
        frameId: subscription.sentFrames,
        cursor: `${event.attempt}-${event.sequence}`,
        event: written,
      });
      if (TERMINAL_EVENTS.includes(event.type)) this.end(subscription, 'terminal');
      else if (event.type === 'turn.search_confirmation_required') this.end(subscription, 'awaiting_confirmation');
    }
  }

  /** @param {Subscription} subscription @param {'terminal' | 'awaiting_confirmation'} reason */
  end(subscription, reason) {
    subscription.ended = true;
    this.subscriptions.delete(`${subscription.connectionId}/${subscription.id}`);
    this.deliver(subscription.connectionId, subscription.id, { type: 'stream.end', reason });
  }

  /** An event as a subscription of `version` sees it; null when it sees none. @param {TurnEvent} event @param {number} version */
  render(event, version) {
    const { preview, ...rest } = event;
    if (event.type !== 'turn.preview') return rest;
    if (version < 2 || preview === undefined) return null;
    return { ...rest, payload: renderPreview(preview, /** @type {1 | 2 | 3} */ (Math.min(version - 1, 3))) };
  }

  /** @param {string} connectionId @param {string} subscriptionId @param {Record<string, unknown>} data */
  deliver(connectionId, subscriptionId, data) {
    this.send(connectionId, { type: 'event.push', payload: { event: STREAM_PUSH_EVENT, subscriptionId, data } });
  }

  /** Ends a subscription as if the service lost it: the client hears "unavailable" (the test control's "drop"). @param {string} subscriptionId */
  drop(subscriptionId) {
    let dropped = false;
    for (const [key, subscription] of this.subscriptions) {
      if (subscription.id === subscriptionId) {
        this.subscriptions.delete(key);
        this.deliver(subscription.connectionId, subscription.id, { type: 'stream.error', code: 'unavailable' });
        dropped = true;
      }
    }
    return dropped;
  }

  /** @param {string} connectionId */
  disconnected(connectionId) {
    for (const [key, subscription] of this.subscriptions) {
      if (subscription.connectionId === connectionId) this.subscriptions.delete(key);
    }
  }

  reset() {
    this.subscriptions.clear();
    this.expireOnce = false;
  }
}
