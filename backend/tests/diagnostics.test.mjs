import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { PAGE_ORIGIN, call, startTestServer } from './support.mjs';

const { url } = await startTestServer();
const plain = await startTestServer({ testMode: false });
const INTAKE = '/api/diagnostics/batch';

/** @param {Record<string, unknown>} [overrides] */
function record(overrides = {}) {
  return {
    id: randomUUID(),
    name: 'pet_display_checkpoint',
    occurredAt: 1_700_000_000_000,
    accountUid: 'uid-1',
    anonymous: false,
    properties: { stage: 'decoded' },
    omittedFields: 0,
    ...overrides,
  };
}

/** @param {unknown} body @param {Record<string, string>} [headers] */
const send = (body, headers) => call(`${url}${INTAKE}`, { method: 'POST', body, headers });
const accepted = async () => (await call(`${url}/__test/diagnostics`)).json.records;
/** @param {Record<string, unknown>} answer */
async function force(answer) {
  const reply = await call(`${url}/__test/diagnostics/answers`, { method: 'POST', body: answer });
  assert.equal(reply.status, 200, reply.text);
}

beforeEach(async () => {
  await call(`${url}/__test/reset`, { method: 'POST' });
});

describe('the intake', () => {
  test('accepts a batch without credentials, answers its ids and keeps the records', async () => {
    const events = [record(), record({ accountUid: null, anonymous: true })];
    const reply = await send({ events });
    assert.equal(reply.status, 200);
    assert.deepEqual(reply.json, { acceptedIds: events.map((e) => e.id) });
    assert.deepEqual(await accepted(), events);
  });

  test('keeps a record sent again once, and accepts it again', async () => {
    const event = record();
    await send({ events: [event] });
    const again = await send({ events: [event] });
    assert.deepEqual(again.json, { acceptedIds: [event.id] });
    assert.equal((await accepted()).length, 1);
  });

  const refused = [
    ['no events', { events: [] }],
    ['201 events', { events: Array.from({ length: 201 }, () => record()) }],
    ['an unknown name', { events: [record({ name: 'app_opened' })] }],
    ['an id that is no UUID', { events: [record({ id: 'e1' })] }],
    ['an extra member', { events: [record({ extra: 1 })] }],
    ['a negative time', { events: [record({ occurredAt: -1 })] }],
    ['an extra top-level member', { events: [record()], more: true }],
  ];
  for (const [label, body] of refused) {
    test(`refuses ${label} with 400 and keeps nothing`, async () => {
      const reply = await send(body);
      assert.equal(reply.status, 400);
      assert.deepEqual(await accepted(), []);
    });
  }

  test('refuses a record whose anonymous flag contradicts its account with 422', async () => {
    const reply = await send({ events: [record(), record({ anonymous: true })] });
    assert.equal(reply.status, 422);
    assert.deepEqual(reply.json.error.issues[0].path, ['events', 1, 'anonymous']);
    assert.deepEqual(await accepted(), []);
  });

  test('refuses a batch over 131,072 bytes with 413', async () => {
    const big = { failed_slots: Array.from({ length: 64 }, () => 'a'.repeat(190)) };
    const reply = await send({ events: Array.from({ length: 11 }, () => record({ properties: big })) });
    assert.equal(reply.status, 413);
    assert.deepEqual(await accepted(), []);
  });
});

describe('answers set by a test', () => {
  test('are given in order, each for its count, with their Retry-After', async () => {
    await force({ status: 503, retryAfter: '120', times: 2 });
    await force({ status: 410 });
    const answers = [];
    for (let i = 0; i < 4; i += 1) {
      const reply = await send({ events: [record()] });
      answers.push([reply.status, reply.headers.get('retry-after')]);
    }
    assert.deepEqual(answers, [[503, '120'], [503, '120'], [410, null], [410, null]]);
    assert.deepEqual(await accepted(), []);
  });

  test('take a date as Retry-After and end with a reset', async () => {
    await force({ status: 429, retryAfter: 'Wed, 21 Oct 2026 07:28:00 GMT' });
    const reply = await send({ events: [record()] });
    assert.equal(reply.headers.get('retry-after'), 'Wed, 21 Oct 2026 07:28:00 GMT');
    await call(`${url}/__test/reset`, { method: 'POST' });
    assert.equal((await send({ events: [record()] })).status, 200);
  });

  test('refuse statuses outside 400-599 and header text with line breaks', async () => {
    for (const body of [{ status: 200 }, { status: 503, retryAfter: '1\r\nX-Evil: 1' }, { retryAfter: '5' }]) {
      const reply = await call(`${url}/__test/diagnostics/answers`, { method: 'POST', body });
      assert.equal(reply.status, 400, JSON.stringify(body));
    }
  });

  test('the records can be cleared', async () => {
    await send({ events: [record()] });
    await call(`${url}/__test/diagnostics`, { method: 'DELETE' });
    assert.deepEqual(await accepted(), []);
  });
});

describe('from the page', () => {
  test('the preflight is granted and the wait header is readable', async () => {
    const preflight = await call(`${url}${INTAKE}`, {
      method: 'OPTIONS',
      headers: {
        Origin: PAGE_ORIGIN,
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'content-type',
      },
    });
    assert.equal(preflight.status, 204);
    await force({ status: 503, retryAfter: '30' });
    const reply = await send({ events: [record()] }, { Origin: PAGE_ORIGIN });
    assert.equal(reply.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
    const exposed = (reply.headers.get('access-control-expose-headers') ?? '').toLowerCase().split(/\s*,\s*/);
    assert.ok(exposed.includes('retry-after'));
  });
});

describe('without test mode', () => {
  test('the intake answers and its control routes do not exist', async () => {
    const reply = await call(`${plain.url}${INTAKE}`, { method: 'POST', body: { events: [record()] } });
    assert.equal(reply.status, 200);
    for (const [method, path] of [['GET', '/__test/diagnostics'], ['DELETE', '/__test/diagnostics'], ['POST', '/__test/diagnostics/answers']]) {
      const answer = await call(`${plain.url}${path}`, { method, body: method === 'POST' ? { status: 503 } : undefined });
      assert.equal(answer.status, 404, `${method} ${path}`);
    }
  });
});
