import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { call, issueToken, startTestServer } from './support.mjs';
import { relayClients } from './relay-client.mjs';
import { ACK_WINDOW, STREAM_PUSH_EVENT } from '../lib/assistant/turn-stream.mjs';

const { url } = await startTestServer({ assistantPaceMs: 2 });
const { signedInDevice } = relayClients(url);

/** A signed-in device with helpers for the turn stream and the assistant's HTTP API. */
async function streamClient(uid) {
  const device = await signedInDevice(uid, `d_${uid}`);
  const token = await issueToken(url, uid);
  /** The server messages received for one subscription, in order. */
  const messages = (/** @type {string} */ subscriptionId) => device.received
    .filter((frame) => frame.type === 'event.push' && frame.payload.subscriptionId === subscriptionId)
    .map((frame) => frame.payload.data);
  return {
    ...device,
    token,
    messages,
    /** Sends one client message for `subscriptionId`. */
    client: (/** @type {string} */ subscriptionId, /** @type {object} */ data) => device.send({
      type: 'client.assistant', id: randomUUID(), timestamp: new Date().toISOString(), subscriptionId, data,
    }),
    /** The first server message of the subscription that passes `test`, waiting for it when needed. */
    until: async (/** @type {string} */ subscriptionId, /** @type {(data: any) => boolean} */ test) =>
      (await device.next((frame) => frame.type === 'event.push' && frame.payload.subscriptionId === subscriptionId && test(frame.payload.data))).payload.data,
    submit: async (/** @type {string} */ message) => {
      const answer = await call(`${url}/api/assistant/conversations/agent/turns`, {
        method: 'POST',
        token,
        body: { operationId: randomUUID(), conversationId: null, message, timeZone: 'Europe/Madrid', clientContext: {} },
      });
      assert.equal(answer.status, 200, answer.text);
      return answer.json.turn;
    },
  };
}

const hold = (/** @type {boolean} */ on) => call(`${url}/__test/assistant/hold`, { method: 'PUT', body: { hold: on } });
const release = (/** @type {string} */ turnId, /** @type {object} */ body) =>
  call(`${url}/__test/assistant/turns/${turnId}/release`, { method: 'POST', body });

describe('the stand-in assistant\'s turn stream', { timeout: 10_000 }, () => {
  test('frames are numbered from 1 with rising cursors, previews follow the kind, and the stream ends "terminal"', async () => {
    const client = await streamClient('streamUser01');
    const turn = await client.submit('Hello there, assistant');
    const kinds = [['subscribe', 1, null], ['subscribe.preview', 2, 1], ['subscribe.timeline', 3, 2], ['subscribe.tools', 4, 3]];
    for (const [type, version, previewVersion] of kinds) {
      const id = randomUUID();
      client.client(id, { type, turnId: turn.id });
      // Acknowledge as frames come, so the window never stops the stream.
      for (let frameId = 1; ; frameId += 1) {
        const data = await client.until(id, (message) => message.type !== 'ready' && (message.type !== 'event' || message.frameId === frameId));
        if (data.type === 'stream.end') break;
        client.client(id, { type: 'ack', frameId });
      }
      const messages = client.messages(id);
      assert.deepEqual(messages[0], { type: 'ready', version, turnId: turn.id });
      const events = messages.filter((message) => message.type === 'event');
      assert.deepEqual(events.map((message) => message.frameId), events.map((_, index) => index + 1));
      const sequences = events.map((message) => Number(message.cursor.split('-')[1]));
      assert.ok(sequences.every((sequence, index) => index === 0 || sequence > sequences[index - 1]), type);
      assert.deepEqual(events.map((message) => message.cursor), events.map((message) => `${message.event.attempt}-${message.event.sequence}`));
      const previews = events.filter((message) => message.event.type === 'turn.preview');
      if (previewVersion === null) assert.equal(previews.length, 0);
      else assert.ok(previews.length > 0 && previews.every((message) => message.event.payload.version === previewVersion), type);
      assert.equal(events.at(-1).event.type, 'turn.final');
      assert.deepEqual(messages.at(-1), { type: 'stream.end', reason: 'terminal' });
      const text = events.filter((message) => message.event.type === 'turn.delta').map((message) => message.event.payload.text).join('');
      assert.equal(text, events.at(-1).event.payload.event.content);
      assert.match(text, /Hello there, assistant/);
    }
    client.socket.close();
  });

  test(`at most ${ACK_WINDOW} frames wait for their acknowledgement`, async () => {
    const client = await streamClient('streamUser02');
    await hold(true);
    const turn = await client.submit('/slow');
    await hold(false);
    await release(turn.id, { count: 30 });
    const id = randomUUID();
    client.client(id, { type: 'subscribe', turnId: turn.id });
    await client.until(id, (message) => message.frameId === ACK_WINDOW);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(client.messages(id).filter((message) => message.type === 'event').length, ACK_WINDOW);
    client.client(id, { type: 'ack', frameId: 4 });
    await client.until(id, (message) => message.frameId === ACK_WINDOW + 4);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(client.messages(id).filter((message) => message.type === 'event').length, ACK_WINDOW + 4);
    await release(turn.id, { all: true });
    client.socket.close();
  });

  test('a subscription after a cursor resumes without repeats, on a new socket too', async () => {
    const client = await streamClient('streamUser03');
    const turn = await client.submit('Resume me from a cursor please');
    const first = randomUUID();
    client.client(first, { type: 'subscribe', turnId: turn.id });
    await client.until(first, (message) => message.frameId === 5);
    const cursor = client.messages(first).find((message) => message.frameId === 5).cursor;
    client.client(first, { type: 'unsubscribe' });
    client.socket.close();

    const again = await streamClient('streamUser03');
    const second = randomUUID();
    again.client(second, { type: 'subscribe', turnId: turn.id, after: cursor });
    for (let frameId = 1; ; frameId += 1) {
      const data = await again.until(second, (message) => message.type === 'stream.end' || message.frameId === frameId);
      if (data.type === 'stream.end') break;
      again.client(second, { type: 'ack', frameId });
    }
    const resumed = again.messages(second).filter((message) => message.type === 'event');
    assert.equal(resumed[0].frameId, 1);
    const before = client.messages(first).filter((message) => message.type === 'event' && message.frameId <= 5);
    // A plain subscription sees every event but the previews, each once.
    const all = (await call(`${url}/__test/assistant/turns`)).json.turns.find((/** @type {any} */ t) => t.id === turn.id).events;
    assert.deepEqual(
      [...before, ...resumed].map((message) => message.event.sequence),
      all.filter((/** @type {any} */ event) => event.type !== 'turn.preview').map((/** @type {any} */ event) => event.sequence),
    );
    again.socket.close();
  });

  test('a search confirmation ends the stream "awaiting_confirmation"; approval streams the direct result', async () => {
    const client = await streamClient('streamUser04');
    const turn = await client.submit('/search the tallest tree');
    const id = randomUUID();
    client.client(id, { type: 'subscribe', turnId: turn.id });
    assert.deepEqual(await client.until(id, (message) => message.type === 'stream.end'), { type: 'stream.end', reason: 'awaiting_confirmation' });
    const events = client.messages(id).filter((message) => message.type === 'event');
    assert.equal(events.at(-1).event.type, 'turn.search_confirmation_required');
    const decided = await call(`${url}/api/assistant/turns/${turn.id}/search-confirmation`, { method: 'POST', token: client.token, body: { decision: 'approve' } });
    assert.equal(decided.status, 200);
    const next = randomUUID();
    client.client(next, { type: 'subscribe', turnId: turn.id, after: events.at(-1).cursor });
    await client.until(next, (message) => message.type === 'stream.end');
    const direct = client.messages(next).find((message) => message.event?.type === 'turn.direct_result');
    assert.equal(direct.event.payload.event.kind, 'gemini_grounded');
    client.socket.close();
  });

  test('refusals: another account\'s turn, an unknown turn, a bad request and an expired token', async () => {
    const owner = await streamClient('streamUser05');
    const stranger = await streamClient('streamUser06');
    const turn = await owner.submit('mine alone');
    const cases = [
      [{ type: 'subscribe', turnId: turn.id }, 'not-found'],
      [{ type: 'subscribe', turnId: randomUUID() }, 'not-found'],
      [{ type: 'subscribe', turnId: turn.id, after: 'not-a-cursor' }, 'protocol-error'],
      [{ type: 'subscribe.everything', turnId: turn.id }, 'protocol-error'],
    ];
    for (const [data, code] of cases) {
      const id = randomUUID();
      stranger.client(id, data);
      assert.deepEqual(await stranger.until(id, () => true), { type: 'stream.error', code }, JSON.stringify(data));
    }
    await call(`${url}/__test/assistant/token-expired-once`, { method: 'POST' });
    const expired = randomUUID();
    owner.client(expired, { type: 'subscribe', turnId: turn.id });
    assert.deepEqual(await owner.until(expired, () => true), { type: 'stream.error', code: 'token-expired' });
    const retried = randomUUID();
    owner.client(retried, { type: 'subscribe', turnId: turn.id });
    assert.equal((await owner.until(retried, () => true)).type, 'ready');
    const push = owner.received.find((frame) => frame.payload?.subscriptionId === retried);
    assert.deepEqual(Object.keys(push.payload).sort(), ['data', 'event', 'subscriptionId']);
    assert.equal(push.payload.event, STREAM_PUSH_EVENT);
    owner.socket.close();
    stranger.socket.close();
  });

  test('after a reset the stream is offered and answers again', async () => {
    await call(`${url}/__test/assistant/settings`, { method: 'PUT', body: { capabilities: ['assistant-turn-stream-v1'] } });
    await call(`${url}/__test/reset`, { method: 'POST' });
    const client = await streamClient('streamUser08');
    const ack = client.received.find((frame) => frame.type === 'cloud.hello_ack');
    assert.ok(ack.capabilities.includes('assistant-turn-tools-v1'));
    const turn = await client.submit('after the reset');
    const id = randomUUID();
    client.client(id, { type: 'subscribe', turnId: turn.id });
    assert.deepEqual(await client.until(id, () => true), { type: 'ready', version: 1, turnId: turn.id });
    client.socket.close();
  });

  test('a held turn takes one step per release; a location answer is repeated in the answer', async () => {
    const client = await streamClient('streamUser07');
    await hold(true);
    const turn = await client.submit('/location');
    await hold(false);
    const id = randomUUID();
    client.client(id, { type: 'subscribe', turnId: turn.id });
    await client.until(id, (message) => message.event?.type === 'turn.queued');
    await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(client.messages(id).filter((message) => message.type === 'event').length, 1);
    await release(turn.id, { count: 1 });
    await client.until(id, (message) => message.event?.type === 'turn.accepted');
    await release(turn.id, { all: true, count: 2 });
    await client.until(id, (message) => message.event?.type === 'turn.location_required');
    const answered = await call(`${url}/api/assistant/turns/${turn.id}/location`, { method: 'POST', token: client.token, body: { location: { status: 'denied' } } });
    assert.deepEqual(answered.json, { accepted: true });
    for (let frameId = 1; frameId <= 4; frameId += 1) client.client(id, { type: 'ack', frameId });
    const final = await client.until(id, (message) => message.event?.type === 'turn.final');
    assert.match(final.event.payload.event.content, /No location was shared \(denied\)/);
    client.socket.close();
  });
});
