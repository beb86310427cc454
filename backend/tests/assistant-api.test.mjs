import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { call, issueToken, startTestServer } from './support.mjs';

const { url } = await startTestServer({ assistantPaceMs: 1 });
const api = `${url}/api/assistant`;

/** An account's token and a way to submit a message and wait for its turn to end. */
async function account(uid) {
  const token = await issueToken(url, uid);
  const submit = (/** @type {string} */ message, operationId = randomUUID()) => call(`${api}/conversations/agent/turns`, {
    method: 'POST', token, body: { operationId, conversationId: null, message, timeZone: 'Asia/Tokyo', clientContext: { timeZone: 'Asia/Tokyo' } },
  });
  const finished = async (/** @type {string} */ turnId) => {
    for (;;) {
      const answer = await call(`${api}/turns/${turnId}`, { token });
      if (['completed', 'failed', 'cancelled'].includes(answer.json.turn.status)) return answer.json;
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  };
  return { token, submit, finished };
}

const settings = (/** @type {object} */ body) => call(`${url}/__test/assistant/settings`, { method: 'PUT', body });

describe('the stand-in assistant\'s HTTP API', () => {
  test('every route wants an account', async () => {
    const routes = [
      ['GET', '/usage'], ['GET', '/agent/availability'], ['GET', '/account'], ['GET', '/ask/availability'], ['GET', '/agent/conversations?limit=10'],
      ['POST', '/conversations/agent/turns'], ['GET', `/turns/${randomUUID()}`], ['POST', `/turns/${randomUUID()}/stop`],
      ['GET', '/settings/search'], ['GET', `/actions/${randomUUID()}`],
      ['GET', `/v2/files/a/versions/b/download?sha256=${'0'.repeat(64)}`],
    ];
    for (const [method, path] of routes) assert.equal((await call(`${api}${path}`, { method })).status, 401, path);
  });

  test('a turn is admitted once per operation, ends in the conversation and its timeline, and is found by operation', async () => {
    const user = await account('apiUser01');
    const operationId = randomUUID();
    const first = await user.submit('Plan my week', operationId);
    assert.equal(first.status, 200);
    assert.deepEqual(Object.keys(first.json.turn).sort(), ['attempt', 'completedAt', 'conversationId', 'createdAt', 'id', 'operationId', 'safeErrorCode', 'status']);
    assert.equal((await user.submit('Plan my week', operationId)).json.turn.id, first.json.turn.id);
    const window = await user.finished(first.json.turn.id);
    assert.deepEqual(window.events.map((/** @type {any} */ event) => event.author), ['user', 'assistant']);
    assert.equal((await call(`${api}/turns/by-operation/${operationId}`, { token: user.token })).json.turn.id, first.json.turn.id);
    assert.equal((await call(`${api}/turns/by-operation/${randomUUID()}`, { token: user.token })).status, 404);
    const latest = (await call(`${api}/agent/conversations?limit=1`, { token: user.token })).json;
    assert.equal(latest.conversation.id, first.json.turn.conversationId);
    assert.equal(latest.timeline.items.length, 1);
    assert.equal(latest.timeline.activeTurn, null);
    assert.equal(latest.timeline.activeTurnCursor, null);
    const older = await call(`${api}/conversations/${latest.conversation.id}/timeline?limit=100&cursor=${latest.timeline.nextCursor}`, { token: user.token });
    assert.equal(older.json.items[0].event.author, 'user');
    const other = await account('apiUser02');
    assert.equal((await call(`${api}/turns/${first.json.turn.id}`, { token: other.token })).status, 404);
    assert.equal((await call(`${api}/conversations/${latest.conversation.id}/timeline`, { token: other.token })).status, 404);
  });

  test('a running turn is the timeline\'s active turn with its stream cursor until it is stopped', async () => {
    const user = await account('apiUser08');
    const operationId = randomUUID();
    const admitted = (await user.submit('/slow', operationId)).json.turn;
    const timeline = async () => (await call(`${api}/conversations/${admitted.conversationId}/timeline?limit=100`, { token: user.token })).json;
    const running = await timeline();
    assert.equal(running.activeTurn.id, admitted.id);
    assert.equal(running.activeTurn.operationId, operationId);
    assert.match(running.activeTurnCursor, /^[0-9]+-[0-9]+$/);
    const stop = await call(`${api}/turns/${admitted.id}/stop`, { method: 'POST', token: user.token });
    assert.equal(stop.status, 200);
    assert.equal((await user.finished(admitted.id)).turn.status, 'cancelled');
    const stopped = await timeline();
    assert.deepEqual([stopped.activeTurn, stopped.activeTurnCursor], [null, null]);
    assert.equal(stopped.items.at(-1).outcome.status, 'stopped');
  });

  test('the account state: everything on for a new account; the controls pause, deactivate or drop "ask"', async () => {
    const user = await account('apiUser07');
    const read = async () => (await call(`${api}/account`, { token: user.token })).json;
    const on = { activated: true, paused: false, capabilities: ['ask'], personalAssistantReady: true };
    assert.deepEqual(await read(), on);
    for (const [change, expected] of /** @type {[object, object][]} */ ([
      [{ accountPaused: true }, { paused: true }],
      [{ accountActivated: false }, { activated: false }],
      [{ askCapability: false }, { capabilities: [] }],
    ])) {
      assert.deepEqual((await settings(change)).json.account, { ...on, ...expected });
      assert.deepEqual(await read(), { ...on, ...expected });
      await call(`${url}/__test/assistant/reset`, { method: 'POST' });
    }
    assert.deepEqual(await read(), on);
  });

  test('refusals: daily limit, usage, region, a failed turn and its outcome', async () => {
    const user = await account('apiUser03');
    const limit = await user.submit('/limit');
    assert.deepEqual([limit.status, limit.json, limit.headers.get('x-ask-daily-limit')], [429, { error: 'ASK_DAILY_LIMIT_EXCEEDED' }, '20']);
    const usage = await user.submit('/usage');
    assert.equal(usage.status, 429);
    assert.equal(usage.json.error, 'AGENT_WEEKLY_LIMIT_EXCEEDED');
    assert.equal(usage.json.usage.state, 'exhausted');
    await settings({ regionAllowed: false, usage: 'temporarily_unavailable', agentAllowed: false });
    assert.deepEqual((await user.submit('hello')).json, { error: 'ASK_REGION_UNAVAILABLE' });
    assert.equal((await call(`${api}/ask/availability`, { token: user.token })).json.reason, 'ASK_REGION_UNAVAILABLE');
    assert.deepEqual((await call(`${api}/agent/availability`, { token: user.token })).json, { allowed: false });
    await settings({ regionAllowed: true });
    const busy = await user.submit('hello');
    assert.deepEqual([busy.status, busy.json.usage.state], [429, 'temporarily_unavailable']);
    await settings({ usage: 'available', agentAllowed: true });

    const failed = await user.submit('/fail responder_unavailable');
    const ended = await user.finished(failed.json.turn.id);
    assert.deepEqual([ended.turn.status, ended.turn.safeErrorCode], ['failed', 'responder_unavailable']);
    const timeline = (await call(`${api}/agent/conversations?limit=100`, { token: user.token })).json.timeline;
    assert.deepEqual(timeline.items.at(-1).outcome.status, 'failed');
  });

  test('a file downloads with its metadata header and shares through a loopback link; other accounts see nothing', async () => {
    const user = await account('apiUser04');
    const admitted = await user.submit('/file');
    const window = await user.finished(admitted.json.turn.id);
    const path = /\((\/api\/assistant\/v2\/files\/[^)]+)\)/.exec(window.events.at(-1).content)?.[1];
    assert.ok(path);
    const download = await call(`${url}${path}`, { token: user.token });
    assert.equal(download.status, 200);
    const meta = JSON.parse(decodeURIComponent(/** @type {string} */ (download.headers.get('x-assistant-file'))));
    assert.equal(meta.displayName, 'notes.txt');
    assert.equal(meta.byteLength, Buffer.byteLength(download.text));
    assert.equal(meta.fileRef.sha256, createHash('sha256').update(download.text).digest('hex'));
    assert.equal(path.split('sha256=')[1], meta.fileRef.sha256);
    assert.equal(download.headers.get('cache-control'), 'no-store');

    const stranger = await account('apiUser05');
    assert.equal((await call(`${url}${path}`, { token: stranger.token })).status, 404);
    assert.equal((await call(`${url}${path.replace(/sha256=.*/, `sha256=${'a'.repeat(64)}`)}`, { token: user.token })).status, 404);
    const share = await call(`${url}${path.replace('/download?', '/share?')}`, { method: 'POST', token: user.token });
    assert.match(share.json.url, /^http:\/\/127\.0\.0\.1:\d+\/shared\/assistant-files\/[\w-]+$/);
    const shared = await call(share.json.url);
    assert.equal(shared.text, download.text);
    assert.match(/** @type {string} */ (shared.headers.get('content-disposition')), /^attachment/);
  });

  test('a confirmed reminder proposal makes the reminder in the account\'s reminders, once; a cancelled one makes none', async () => {
    const user = await account('apiUser09');
    const proposalOf = async (/** @type {string} */ message) => {
      const turn = (await user.submit(message)).json.turn;
      const window = await user.finished(turn.id);
      return { turn, operationId: window.events.at(-1).operationId, action: window.events.at(-1).action };
    };
    const decide = (/** @type {string} */ operationId, /** @type {string} */ decision) =>
      call(`${api}/actions/${operationId}/decision`, { method: 'POST', token: user.token, body: { decision } });
    const listed = async () => (await call(`${url}/api/reminders`, { token: user.token })).json;

    const cancelled = await proposalOf('/remind in 2 minutes water the fern');
    assert.deepEqual(cancelled.action, { kind: 'reminder.create', title: 'water the fern', dueInMinutes: 2 });
    assert.equal((await decide(cancelled.operationId, 'cancel')).json.operation.status, 'rejected');
    assert.deepEqual(await listed(), { reminders: [], modificationRecords: [] });

    const proposal = await proposalOf('/remind in 1 minute stretch  your legs');
    const before = Date.now();
    assert.equal((await decide(proposal.operationId, 'confirm')).json.operation.status, 'applied');
    assert.equal((await decide(proposal.operationId, 'confirm')).json.operation.status, 'applied');
    const { reminders, modificationRecords } = await listed();
    assert.equal(reminders.length, 1);
    const [reminder] = reminders;
    assert.equal(reminder.content, 'stretch your legs');
    assert.deepEqual(reminder.source, { kind: 'ask', sourceRef: proposal.turn.id, originPetId: null });
    const dueIn = Date.parse(reminder.triggerAt) - before;
    assert.ok(dueIn > 55_000 && dueIn <= 61_000, `due in ${dueIn} ms`);
    assert.deepEqual(modificationRecords.map((/** @type {any} */ r) => [r.action, r.actor]), [['create', { kind: 'ai', actorRef: 'ask' }]]);
    const stranger = await account('apiUser10');
    assert.deepEqual((await call(`${url}/api/reminders`, { token: stranger.token })).json.reminders, []);
  });

  test('search settings, acknowledgement and ratings', async () => {
    const user = await account('apiUser06');
    assert.equal((await call(`${api}/settings/search`, { token: user.token })).json.dataRecipient.noticeVersion, 1);
    const acknowledged = await call(`${api}/data-recipient-acknowledgment`, { method: 'POST', token: user.token, body: { noticeVersion: 1, accepted: true } });
    assert.deepEqual([acknowledged.json.automaticSearchEnabled, acknowledged.json.dataRecipient], [true, null]);
    const turn = (await user.submit('rate me')).json.turn;
    const like = await call(`${api}/conversations/turns/like/add`, { method: 'POST', token: user.token, body: { turns_id: turn.id } });
    assert.deepEqual(Object.keys(like.json).sort(), ['createdAt', 'id', 'turnsId']);
    const feedback = await call(`${api}/conversations/turns/feedback/add`, { method: 'POST', token: user.token, body: { turns_id: turn.id, type: '  Wrong  ', content: null } });
    assert.equal(feedback.json.type, 'Wrong');
    assert.equal((await call(`${api}/conversations/turns/feedback/add`, { method: 'POST', token: user.token, body: { turns_id: turn.id, type: '   ', content: null } })).status, 400);
  });
});
