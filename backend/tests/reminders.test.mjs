import { describe, test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { call, issueToken, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const LIST = `${url}/api/reminders`;
const SEND = `${url}/api/reminders/operations`;
const REMINDER = '0123abcd-4567-4def-8123-456789abcdef';
const USER = { kind: 'user', actorRef: null };

let counter = 0;
const operationId = () => `00000000-0000-4000-8000-${String(++counter).padStart(12, '0')}`;

function create(overrides = {}) {
  return {
    kind: 'create',
    operationId: operationId(),
    reminderId: REMINDER,
    actor: USER,
    content: 'Water the plants',
    triggerAt: '2030-03-01T09:30:00.000Z',
    source: { kind: 'quick_create', sourceRef: null, originPetId: null },
    ...overrides,
  };
}

/** @param {string} token @param {unknown} operation */
const send = (token, operation) => call(SEND, { method: 'POST', token, body: operation });

describe('reminders API', () => {
  /** @type {string} */
  let token;
  beforeEach(async () => {
    await call(`${url}/__test/reset`, { method: 'POST' });
    token = await issueToken(url, 'alice');
  });

  test('a create is applied, recorded and listed for its account only', async () => {
    const operation = create();
    const answer = await send(token, operation);
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json.result, {
      operationId: operation.operationId,
      reminderId: REMINDER,
      outcome: 'applied',
      replayed: false,
      currentScheduleGeneration: 1,
    });
    const [reminder] = answer.json.snapshot.reminders;
    assert.deepEqual(Object.keys(reminder), [
      'id', 'content', 'triggerAt', 'scheduleGeneration', 'acknowledgedScheduleGeneration', 'source', 'createdAt', 'updatedAt',
    ]);
    assert.equal(reminder.acknowledgedScheduleGeneration, null);
    assert.deepEqual(answer.json.snapshot.modificationRecords.map((r) => [r.action, r.result?.scheduleGeneration]), [['create', 1]]);
    assert.deepEqual((await call(LIST, { token })).json, answer.json.snapshot);

    const other = await issueToken(url, 'bob');
    assert.deepEqual((await call(LIST, { token: other })).json, { reminders: [], modificationRecords: [] });
    assert.equal((await call(LIST)).status, 401);
  });

  test('the outcomes of each kind against the current generation', async () => {
    await send(token, create());
    const sent = async (operation) => (await send(token, { operationId: operationId(), reminderId: REMINDER, actor: USER, ...operation })).json;
    const cases = [
      [{ kind: 'acknowledge', baseScheduleGeneration: 2 }, 'stale_generation', 1],
      [{ kind: 'edit', triggerAt: '2030-03-02T09:30:00Z' }, 'applied', 2],
      [{ kind: 'edit', content: 'Water the fern' }, 'applied', 2],
      [{ kind: 'snooze', baseScheduleGeneration: 1, triggerAt: '2030-03-03T09:30:00Z' }, 'stale_generation', 2],
      [{ kind: 'snooze', baseScheduleGeneration: 2, triggerAt: '2030-03-03T09:30:00Z' }, 'applied', 3],
      [{ kind: 'acknowledge', baseScheduleGeneration: 3 }, 'applied', 3],
      // An acknowledged occurrence cannot be snoozed any more.
      [{ kind: 'snooze', baseScheduleGeneration: 3, triggerAt: '2030-03-04T09:30:00Z' }, 'stale_generation', 3],
      [{ kind: 'delete' }, 'applied', null],
      [{ kind: 'edit', content: 'gone' }, 'deleted', null],
      [{ kind: 'acknowledge', baseScheduleGeneration: 3 }, 'deleted', null],
      [{ kind: 'delete' }, 'deleted', null],
    ];
    for (const [operation, outcome, generation] of cases) {
      const { result } = await sent(operation);
      assert.deepEqual([result.outcome, result.currentScheduleGeneration], [outcome, generation], JSON.stringify(operation));
    }
    const { modificationRecords } = (await call(LIST, { token })).json;
    assert.deepEqual(modificationRecords.map((r) => r.action), ['create', 'edit', 'edit', 'snooze', 'acknowledge', 'delete']);
    assert.equal(modificationRecords.at(-1).result, null);
    assert.equal(modificationRecords.at(-2).result.acknowledgedScheduleGeneration, 3);
  });

  test('a known operation id is answered again as replayed; with other contents it is refused', async () => {
    const operation = create();
    const first = await send(token, operation);
    // The same record in another key order is the same operation.
    const reordered = Object.fromEntries(Object.entries(operation).reverse());
    const again = await send(token, reordered);
    assert.equal(again.status, 200);
    assert.deepEqual(again.json.result, { ...first.json.result, replayed: true });
    assert.equal(again.json.snapshot.modificationRecords.length, 1);

    const changed = await send(token, { ...operation, content: 'Something else' });
    assert.equal(changed.status, 400);
    assert.equal(changed.json.error.message, 'operationId already used with different parameters');
  });

  test('operations that fail the checks are refused with 400 and change nothing', async () => {
    const cases = [
      [{ ...create(), operationId: 'nope' }, 'operationId must be a UUID'],
      [{ ...create(), reminderId: 7 }, 'reminderId must be a UUID'],
      [{ ...create(), extra: true }, 'unknown field extra in create operation'],
      [{ ...create(), actor: { kind: 'robot', actorRef: null } }, 'unsupported reminder modification actor kind'],
      [{ ...create(), actor: { kind: 'user' } }, 'missing field actorRef'],
      [{ ...create(), actor: { kind: 'user', actorRef: ' x' } }, 'actorRef must contain between 1 and 512 characters'],
      [{ ...create(), actor: { kind: 'user', actorRef: 'x'.repeat(513) } }, 'actorRef must contain between 1 and 512 characters'],
      [{ ...create(), content: '   ' }, 'reminder content is required'],
      [{ ...create(), triggerAt: '2030-02-30T09:30:00Z' }, 'invalid triggerAt'],
      [{ ...create(), triggerAt: '2030-03-01T09:30:00' }, 'invalid triggerAt'],
      [{ ...create(), source: { kind: 'mail' } }, 'unsupported reminder source kind'],
      [{ ...create(), source: { kind: 'ask', originPetId: 'pet' } }, 'originPetId must be a UUID'],
      [{ kind: 'edit', operationId: operationId(), reminderId: REMINDER, actor: USER }, 'edit must change content or triggerAt'],
      [{ kind: 'acknowledge', operationId: operationId(), reminderId: REMINDER, actor: USER, baseScheduleGeneration: 0 }, 'baseScheduleGeneration must be positive'],
      [{ kind: 'snooze', operationId: operationId(), reminderId: REMINDER, actor: USER, baseScheduleGeneration: 1 }, 'missing field triggerAt'],
      [{ kind: 'rename', operationId: operationId(), reminderId: REMINDER, actor: USER }, 'unknown operation kind'],
      [[], 'operation must be an object'],
    ];
    for (const [operation, message] of cases) {
      const answer = await send(token, operation);
      assert.equal(answer.status, 400, message);
      assert.deepEqual(answer.json.error, { message, code: 'invalid_operation' });
    }
    assert.deepEqual((await call(LIST, { token })).json, { reminders: [], modificationRecords: [] });
  });

  test('test controls: a deletion and an edit made on another device', async () => {
    await send(token, create());
    const control = `${url}/__test/reminders/alice/${REMINDER}`;
    const edited = await call(control, { method: 'PATCH', body: { triggerAt: '2031-01-01T00:00:00Z' } });
    assert.equal(edited.status, 200);
    let snapshot = (await call(`${url}/__test/reminders/alice`)).json;
    assert.deepEqual([snapshot.reminders[0].scheduleGeneration, snapshot.modificationRecords.at(-1).actor],
      [2, { kind: 'user', actorRef: 'another-device' }]);
    assert.equal((await call(control, { method: 'DELETE' })).status, 200);
    assert.equal((await call(control, { method: 'DELETE' })).status, 404);
    snapshot = (await call(LIST, { token })).json;
    assert.deepEqual(snapshot.reminders, []);
    const answer = await send(token, { kind: 'edit', operationId: operationId(), reminderId: REMINDER, actor: USER, content: 'late' });
    assert.equal(answer.json.result.outcome, 'deleted');
  });

  test('test controls: a long history made on another device, within bounds', async () => {
    const history = (body) => call(`${url}/__test/reminders/alice/history`, { method: 'POST', body });
    assert.equal((await history({ reminders: 3, records: 7 })).status, 200);
    const { reminders, modificationRecords } = (await call(LIST, { token })).json;
    assert.equal(reminders.length, 3);
    assert.ok(reminders.every((reminder) => reminder.content.length === 100 && Date.parse(reminder.triggerAt) > Date.now()));
    assert.deepEqual(modificationRecords.map((record) => record.action), ['create', 'create', 'create', 'edit', 'edit', 'edit', 'edit']);
    assert.deepEqual(modificationRecords.map((record) => record.reminderId).slice(3), [0, 1, 2, 0].map((i) => reminders[i].id));
    for (const body of [{ reminders: 0, records: 1 }, { reminders: 1, records: 100_001 }, { reminders: 1 }]) {
      assert.equal((await history(body)).status, 400, JSON.stringify(body));
    }
  });
});
